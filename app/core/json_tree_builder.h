#pragma once

#include "core/record_json.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace bryndle::json_detail {

// Builds a tree from parser events (nlohmann's SAX interface); parseJson uses it for a whole
// text, and readers that stream a large text use it for the small parts they keep. Unlike the
// library's own builder it finds repeated keys through a hash index, so an object with many
// keys costs linear time instead of quadratic: the last value wins, in the first one's place.
// It refuses nesting deeper than maxDepth before the tree grows, and numbers out of range.
class TreeBuilder : public nlohmann::json_sax<ordered_json> {
 public:
  explicit TreeBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  ordered_json take() { return std::move(root_); }

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override;
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t&) override;

  bool start_object(std::size_t) override;
  bool key(string_t& key) override;
  bool end_object() override;
  bool start_array(std::size_t) override;
  bool end_array() override;
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override;

 private:
  ordered_json* place(ordered_json value);
  bool put(ordered_json value) {
    place(std::move(value));
    return true;
  }
  void open(ordered_json container);

  std::size_t maxDepth_;
  ordered_json root_;
  // Open containers; a pointer into its parent stays valid while the container is open,
  // because the parent gets no new element before it closes.
  std::vector<ordered_json*> stack_;
  std::vector<std::unordered_map<std::string, std::size_t>> keys_;
  ordered_json* slot_ = nullptr;
};

}  // namespace bryndle::json_detail
