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
  enum TFed : unsigned char { fdOk, fdMalformed, fdTooLarge };

  TInflater() = default;
  ~TInflater() { End(); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Begins a body (Gzip: the gzip format, else deflate), ending any earlier one.
  void Start(bool Gzip);
  bool Active() const { return FActive; }
  // Compressed octets have come (a body marked compressed may well be empty).
  bool Started() const { return FStarted; }
  // The compressed stream has ended.
  bool Finished() const { return FFinished; }
  // Appends the inflated octets of the next piece to Out, at most Room of them: a piece that
  // inflates to more gives fdTooLarge, with Out filled up to Room, and inflates no further, so a
  // small piece can never make a large Out. fdMalformed on data that is not a valid stream.
  TFed Feed(const char* Data, std::size_t Size, std::string& Out, std::size_t Room);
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
