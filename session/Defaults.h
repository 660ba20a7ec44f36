// The values a program starts from where the token files say nothing: one definition for the
// window program and the command line.
#pragma once

#include "token/TokenMembers.h"

namespace quillot2::session {

// The scopes asked for at an OAuth 2.0 sign-in: posting with images (media.write) and keeping the
// tokens (offline.access, without which the service gives no refresh token).
inline constexpr char kDefaultScopes[] =
    "tweet.read tweet.write users.read offline.access media.write";

// The redirect address of an OAuth 2.0 sign-in through the user's own browser: a loopback address
// the command line listens on (the window program's embedded browser catches its web host's
// address instead).
inline constexpr char kDefaultLoopbackRedirect[] = "http://127.0.0.1:8080/callback";

// The service's developer portal, where an application and its keys are made.
inline constexpr char kDeveloperPortal[] = "https://developer.x.com/en/portal/";

// OAuth 2.0 tokens older than this (milliseconds) are refreshed before a post: the client's limit.
using quillot2::kTokenAgeLimitMs;

}  // namespace quillot2::session
