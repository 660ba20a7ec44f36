/*
 * Inflates a compressed body piece by piece: Start resets the flags, the first Feed sets up zlib
 * once it can see the leading octets, and End frees zlib's state only if that setup succeeded.
 */
#include "util/Inflate.h"

#include <algorithm>

namespace quillot2 {

void TInflater::Start(bool Gzip) {
  End();
  FGzip = Gzip;
  FStarted = false;
  FFinished = false;
  FActive = true;
}

TInflater::TFed TInflater::Feed(const char* Data, std::size_t Size, std::string& Out,
                                std::size_t Room) {
  if (!FStarted) {
    int Bits = 15 + 16;
    if (!FGzip) {
      const auto* B = reinterpret_cast<const unsigned char*>(Data);
      // The two octets, read as one big-endian number, must divide by 31: 0x78 0x9C gives 30876 =
      // 31 * 996, so zlib format.
      bool Zlib = Size >= 2 && (B[0] & 0x0F) == 8 && ((B[0] << 8) | B[1]) % 31 == 0;
      Bits = Zlib ? 15 : -15;
    }
    FZ = z_stream{};
    if (inflateInit2(&FZ, Bits) != Z_OK)
      return fdMalformed;
    FStarted = true;
  }
  if (FFinished)
    return Size == 0 ? fdOk : fdMalformed;
  FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
  FZ.avail_in = static_cast<uInt>(Size);
  char Buf[16384];
  // A full Buf may leave output inside zlib after the input is used up, so the loop goes round
  // again; Z_BUF_ERROR then just means nothing was pending.
  while (FZ.avail_in > 0 || FZ.avail_out == 0) {
    FZ.next_out = reinterpret_cast<Bytef*>(Buf);
    FZ.avail_out = sizeof Buf;
    int Rc = inflate(&FZ, Z_NO_FLUSH);
    const std::size_t Made = sizeof Buf - FZ.avail_out;
    Out.append(Buf, std::min(Made, Room));
    if (Made > Room)
      return fdTooLarge;
    Room -= Made;
    if (Rc == Z_STREAM_END) {
      FFinished = true;
      break;
    }
    if (Rc != Z_OK && !(Rc == Z_BUF_ERROR && FZ.avail_in == 0))
      return fdMalformed;
    if (Rc == Z_BUF_ERROR)
      break;
  }
  return fdOk;
}

void TInflater::End() {
  if (FStarted)
    inflateEnd(&FZ);
  FStarted = false;
  FActive = false;
}

}  // namespace quillot2
