/*
 * Writes shared items as a JSON object by appending to one UTF-16 string, with paths and content
 * passing through a common escaping helper. A field that is absent is left out, while one that is
 * present but empty still appears, as "" or [].
 */
#include "share_json.h"

namespace bryndle::runner {
namespace {

// The type number of a plain file in the reader's enumeration; folders, images and videos are
// handed over as files too, the reader guesses the kind from the name.
constexpr char16_t kAttachmentTypeFile[] = u"3";

// Appends the text in quotes, using the short escapes where JSON has them and leaving units from
// 0x20 up unchanged, apart from the quote and backslash.
void AppendJsonString(std::u16string& out, const std::u16string& text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  out.push_back(u'"');
  for (const char16_t unit : text) {
    switch (unit) {
      case u'"':
        out += u"\\\"";
        break;
      case u'\\':
        out += u"\\\\";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\r':
        out += u"\\r";
        break;
      case u'\t':
        out += u"\\t";
        break;
      case u'\b':
        out += u"\\b";
        break;
      case u'\f':
        out += u"\\f";
        break;
      default:
        if (unit < 0x20) {
          out += u"\\u00";
          // The two hex digits are the high and low four bits: 0x1F gives 1 and f, so the escape
          // ends in 001f.
          out.push_back(kHex[unit >> 4]);
          out.push_back(kHex[unit & 0xF]);
        } else {
          out.push_back(unit);
        }
    }
  }
  out.push_back(u'"');
}

}  // namespace

std::u16string BuildShareJson(const SharedItems& items) {
  std::u16string out = u"{";
  // Chosen by presence, not by length: an empty link still hides the text.
  const std::optional<std::u16string>& content = items.uri ? items.uri : items.text;
  if (content) {
    out += u"\"content\":";
    AppendJsonString(out, *content);
  }
  if (items.storageItemPaths) {
    // The comma is needed only when content was written before the attachments.
    if (content) out += u",";
    out += u"\"attachments\":[";
    bool first = true;
    for (const auto& path : *items.storageItemPaths) {
      if (!first) out += u",";
      first = false;
      out += u"{\"type\":";
      out += kAttachmentTypeFile;
      out += u",\"path\":";
      AppendJsonString(out, path);
      out += u"}";
    }
    out += u"]";
  }
  out += u"}";
  return out;
}

}  // namespace bryndle::runner
