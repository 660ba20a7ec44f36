// The body of the tweet request of a post request (CreatePostsRequest of the service's API
// description): written by this system's own JSON writer, members in a fixed order.
#pragma once

#include <string>
#include <vector>

#include "post/PostRequest.h"

namespace quillot2 {

// {"text":...[,"media":{"media_ids":[...]}]
// [,"poll":{"options":[...],"duration_minutes":N}][,"reply":{"in_reply_to_tweet_id":...}]
// [,"quote_tweet_id":...][,"reply_settings":...][,"community_id":...]
// [,"edit_options":{"previous_post_id":...}]}: the text always (the service wants it, "" with
// media alone), the media ids in the order of the files, and each other member when the request
// names it.
std::string TweetBody(const TPostRequest& Request, const std::vector<std::string>& MediaIds);

// True for an alt text the service takes: UTF-8 of at most kMaxAltTextChars characters.
bool IsAltText(const std::string& Text);

// True for a tweet or media id as the service writes them: 1 to 19 ASCII digits.
bool IsTweetId(const std::string& Id);

// True for one of the four reply settings the service takes.
bool IsReplySettings(const std::string& Who);

// "the text counts 312 of 280 characters".
std::string TextTooLongMessage(std::size_t Length, std::size_t Limit);

}  // namespace quillot2
