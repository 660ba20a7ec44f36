// Readers of the component's log files for tests: the time stamp form, the traffic log's records.
#pragma once

#include <openssl/evp.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace quillot2::test {

// "yyyy-mm-dd hh:nn:ss"
inline bool IsTimeStamp(std::string_view S) {
  static constexpr std::string_view kForm = "dddd-dd-dd dd:dd:dd";
  if (S.size() != kForm.size())
    return false;
  for (std::size_t I = 0; I < S.size(); ++I) {
    const bool Digit = std::isdigit(static_cast<unsigned char>(S[I])) != 0;
    if (kForm[I] == 'd' ? !Digit : S[I] != kForm[I])
      return false;
  }
  return true;
}

// An error-log line begins with "yyyy-mm-dd hh:nn:ss - ".
inline bool HasErrorLogHead(std::string_view Line) {
  return Line.size() >= 22 && IsTimeStamp(Line.substr(0, 19)) && Line.substr(19, 3) == " - ";
}

// The line the traffic log writes in place of the media octets Octets of a request body:
// "[<count> octets of media, sha256 <lower-case hex>]".
inline std::string MediaLine(const std::string& Octets) {
  unsigned char D[EVP_MAX_MD_SIZE];
  unsigned int N = 0;
  EVP_Digest(Octets.data(), Octets.size(), D, &N, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string Line = "[" + std::to_string(Octets.size()) + " octets of media, sha256 ";
  for (unsigned int I = 0; I < N; ++I) {
    Line += kHex[D[I] >> 4];
    Line += kHex[D[I] & 15];
  }
  return Line + "]";
}

struct TrafficRecord {
  std::string Kind;  // "Stat", "Sent", "Recv"; empty for a line of no known form
  std::string Data;  // the note, or the data after "<time>: "
};

// The lines of a traffic log (each ended by CR LF), split into kind and data.
inline std::vector<TrafficRecord> TrafficRecords(const std::string& Log) {
  std::vector<TrafficRecord> Out;
  std::size_t Pos = 0;
  while (Pos < Log.size()) {
    std::size_t End = Log.find("\r\n", Pos);
    if (End == std::string::npos)
      End = Log.size();
    const std::string_view Line(Log.data() + Pos, End - Pos);
    TrafficRecord R;
    if (Line.substr(0, 5) == "Stat ") {
      R = {"Stat", std::string(Line.substr(5))};
    } else if ((Line.substr(0, 5) == "Sent " || Line.substr(0, 5) == "Recv ") &&
               Line.size() >= 26 && IsTimeStamp(Line.substr(5, 19)) && Line.substr(24, 2) == ": ") {
      R = {std::string(Line.substr(0, 4)), std::string(Line.substr(26))};
    } else {
      R = {"", std::string(Line)};
    }
    Out.push_back(std::move(R));
    Pos = End + 2;
  }
  return Out;
}

// How many connections a traffic log leaves open: its "Connected." notes less its "Disconnected."
// ones (0 between operations: an operation closes its connection when it ends).
inline long OpenConnections(const std::string& Log) {
  long Open = 0;
  for (const TrafficRecord& R : TrafficRecords(Log)) {
    if (R.Kind == "Stat" && R.Data == "Connected.")
      ++Open;
    else if (R.Kind == "Stat" && R.Data == "Disconnected.")
      --Open;
  }
  return Open;
}

// The received data of a traffic log as one text, a line per response: the records that
// continue a response (not beginning with "HTTP/") are joined to the one before.
inline std::string ReceivedStream(const std::string& Log) {
  std::string Out;
  for (const TrafficRecord& R : TrafficRecords(Log)) {
    if (R.Kind != "Recv")
      continue;
    if (!Out.empty() && R.Data.rfind("HTTP/", 0) == 0)
      Out += "\n";
    Out += R.Data;
  }
  return Out;
}

}  // namespace quillot2::test
