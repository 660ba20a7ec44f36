// What the service's tweets endpoint takes (CreatePostsRequest of its API description, OpenAPI
// 2.167): the loopback fake refuses any other body, and tests check the component's bodies by it.
#pragma once

#include <functional>
#include <string>

namespace quillot2::test {

// "" when Body is a CreatePostsRequest the service takes, else why not: a JSON object of the
// described members only; text a string; media an object of the described members whose
// media_ids holds 1 to 4 ids (strings of 1 to 19 digits), each of which KnownMedia takes (null:
// any); reply an object with in_reply_to_tweet_id (an id) and only described members;
// quote_tweet_id an id; poll an object of options (2 to 4 strings of 1 to 25 characters) and
// duration_minutes (5 to 10080), not together with media; reply_settings one of the four;
// community_id an id; edit_options an object with previous_post_id (an id); and text that is
// not empty unless media are given.
std::string CheckCreatePosts(const std::string& Body,
                             const std::function<bool(const std::string&)>& KnownMedia = {});

// True for 1 to 19 ASCII digits, the pattern of every id in the description.
bool IsIdPattern(const std::string& Id);

}  // namespace quillot2::test
