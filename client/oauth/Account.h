// The reader of the service's answer to "which account" (GET /2/users/me), apart from its
// operation so that tests reach it without a connection.
#pragma once

#include <string>

#include "TQuillot2ClassUnit.h"

namespace quillot2 {

// In: the answer's body, {"data":{"id":"...","name":"...","username":"..."[,
// "subscription_type":"..."]}}. Out: the account.
// Throws ERefusedAnswer for anything else: no JSON object, no "data" object, or a "username" that
// is no handle (letters, digits, "_"; at most 50) or an "id" that is no user id (1 to 20 digits).
TAccount ReadAccountAnswer(const std::string& Body);

// True for a handle as the service gives it: 1 to 50 ASCII letters, digits and "_".
bool IsAccountHandle(const std::string& Text);
// True for a user id: 1 to 20 decimal digits.
bool IsAccountId(const std::string& Text);

}  // namespace quillot2
