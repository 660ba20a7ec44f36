// Per-user protection of secret values: AES-256-GCM under one 256-bit key of the current user,
// kept in the desktop's Secret Service keyring, or in a key file of the user's configuration
// folder where no keyring answers.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "token/TokenMembers.h"

namespace quillot2::session {

// Starts every protected value (the client refuses a token text that holds one).
using quillot2::kProtectedMarker;

using SecretKey = std::array<unsigned char, 32>;

// Where the key is looked for. The defaults are the program's; tests point ConfigDir at a folder
// of their own and switch the keyring off so they never touch the user's keyring or ~/.config.
struct KeyStoreSettings {
  // Folder that holds the "TQuillot2" folder with the key file. Empty: $XDG_CONFIG_HOME when it
  // is an absolute path, otherwise ~/.config.
  std::string ConfigDir;
  // Ask the Secret Service keyring first. It is only asked when a session bus is configured
  // (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus), so no bus is ever launched for it.
  bool UseKeyring = true;
  // The keyring's whole exchange (connect, look up, store) must finish within this time,
  // otherwise the key file is used.
  std::chrono::milliseconds KeyringTimeout{3000};
};

// Replaces the settings and forgets the key found so far (the next use looks it up again).
void SetKeyStoreSettings(const KeyStoreSettings& Settings);
KeyStoreSettings GetKeyStoreSettings();

enum class KeySource { Keyring, KeyFile };

// The key file under the current settings: <config>/TQuillot2/token.key (64 hex digits).
std::string KeyFilePath();

// Finds the key (once per settings; later calls reuse it) and tells where it lives. Rule:
// - the keyring answers (within the time-out, default collection unlocked) and holds a key: that
//   key; a key file holding another key (made while the keyring did not answer) still serves to
//   turn back values written under it;
// - the keyring answers but holds none: the key file's key when the file exists, otherwise a new
//   key; it is stored in the keyring so both places agree from then on;
// - otherwise (and when the keyring's item is damaged) the key file: read, or created once
//   (0600, atomically, never overwriting one). A keyring that did not answer is not asked again
//   until the settings are set anew.
// Throws std::runtime_error when no key can be had (e.g. a damaged key file and no keyring).
KeySource EnsureKey();

// True when Value carries the marker of a protected value.
bool IsProtectedValue(const std::string& Value);

// "qp1:" + base64url(iv[12] | ciphertext | tag[16]) of Plain under the user's key; Context (the
// member name) is bound to it, so a value moved to another member is not turned back. Throws
// std::runtime_error when no key can be had.
std::string ProtectValue(const std::string& Plain, const std::string& Context);

// Plain text of a protected value, or std::nullopt when it cannot be turned back with this user's
// key (other user's key, damaged, other context, no key at all). Never throws.
std::optional<std::string> UnprotectValue(const std::string& Protected, const std::string& Context);

// The same with a given key (used above; tests use it to make values of "another account").
std::string ProtectWithKey(const SecretKey& Key, const std::string& Plain,
                           const std::string& Context);
std::optional<std::string> UnprotectWithKey(const SecretKey& Key, const std::string& Protected,
                                            const std::string& Context);

}  // namespace quillot2::session
