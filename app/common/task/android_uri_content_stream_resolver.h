#pragma once

namespace bryndle {

// Reads "content://" URIs for the upload workers. Only a platform with a content-URI provider
// produces such paths, and none of ours does, so the resolver carries nothing; it is still
// handed to every upload worker once, so that the hand-over stays the same everywhere.
struct AndroidUriContentStreamResolver {
  bool operator==(const AndroidUriContentStreamResolver&) const = default;
};

}  // namespace bryndle
