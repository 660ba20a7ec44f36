// The per-user key's place in the desktop's Secret Service keyring (libsecret), asked with a
// time limit so a missing or hanging keyring never holds the program up for long.
#pragma once

#include <chrono>
#include <string>

namespace quillot2::session {

// The keyring item: schema name and its one attribute.
inline constexpr char kKeyringSchemaName[] = "org.tquillot2.TokenKey";
inline constexpr char kKeyringAttribute[] = "purpose";
inline constexpr char kKeyringAttributeValue[] = "token-files";

// True when a session bus is configured (DBUS_SESSION_BUS_ADDRESS, or a socket at
// $XDG_RUNTIME_DIR/bus). Without one the keyring is not asked, so no bus gets launched for it.
bool SessionBusConfigured();

struct KeyringAnswer {
  enum Kind {
    Found,        // the keyring held a key: Secret
    Stored,       // it held none; Candidate was stored and is the key now
    Unavailable,  // no answer in time, no default collection, locked, or an error: Reason
  } Status = Unavailable;
  std::string Secret;
  std::string Reason;
};

// Looks up the key's item; when there is none, stores Candidate (a text secret) in the default
// collection. All of it within Timeout. Items and collections that are locked are never unlocked
// (that would prompt the user): they make the answer Unavailable.
KeyringAnswer KeyringFetchOrStore(const std::string& Candidate, std::chrono::milliseconds Timeout);

}  // namespace quillot2::session
