// The inflater of gzip and deflate response bodies, fed piece by piece as the body arrives.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

namespace quillot2 {

// "deflate" in HTTP means the zlib format, but servers also send bare deflate data; the first
// octets tell which.
class TInflater {
 public:
  TInflater() = default;
  ~TInflater() { End(); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Begins a body (Gzip: the gzip format, else deflate), ending any earlier one.
  void Start(bool Gzip);
  bool Active() const { return FActive; }
  // The compressed stream has ended.
  bool Finished() const { return FFinished; }
  // Appends the inflated octets of the next piece to Out; false on malformed data.
  bool Feed(const char* Data, std::size_t Size, std::string& Out);
  // Releases the stream; the inflater is then inactive.
  void End();

 private:
  z_stream FZ{};
  bool FGzip = false;
  bool FStarted = false;
  bool FFinished = false;
  bool FActive = false;
};

}  // namespace quillot2
