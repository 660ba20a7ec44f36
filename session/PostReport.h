// What a front end tells the user of a post: the id of the tweet in the service's answer, the
// fate of a post that was stopped, a line of an upload's progress, and the reason a request
// failed. One wording for the window program and the command line.
#pragma once

#include <string>

#include "TQuillot2ClassUnit.h"

namespace quillot2::session {

// The id of the tweet a post's answer describes (the component's reading of it).
using quillot2::PostedTweetId;

// What became of a post stopped before its end, after the word for how it was stopped (Stopped:
// "interrupted", "cancelled"): "cancelled; nothing posted", or, with Id, "cancelled, but the
// tweet was posted already: <Id>", or, when its tweet request had gone out without an answer
// (TweetRequestSent), that it may have been posted. Id is shown as given.
std::string StoppedPostText(const std::string& Stopped, const std::string& Id,
                            bool TweetRequestSent);

// A line of an upload's progress: "uploading clip.mp4 12.0/48.3 MiB, 2.4 MiB/s, 15 s left" (rate
// and time left once the rate is known), then "processing 40%". The file's name is shown as P
// holds it.
std::string PostProgressText(const TPostProgress& P);

// A 402 answer: under the service's pay-per-use pricing the developer account has no credits
// left, whatever the request was. What that means, and where the user adds credits.
inline constexpr const char* kCreditsUsedUp = "the developer account's API credits are used up";
inline constexpr const char* kAddCredits =
    "add credits in the X Developer Console (https://console.x.com), then try again";

// Of the client's error text "TQuillot2.<operation>: <detail>" the detail, which is what the user
// reads; the operation's name is for the error log, which keeps the whole text. Another text is
// given back as it is.
std::string ErrorForUser(const std::string& LastError);

}  // namespace quillot2::session
