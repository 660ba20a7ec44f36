#include "PostsRules.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace quillot2::test {

namespace {

// The members each object of the request may have, as the description lists them.
const std::set<std::string_view> kRequestMembers = {"card_uri",
                                                    "community_id",
                                                    "direct_message_deep_link",
                                                    "edit_options",
                                                    "for_super_followers_only",
                                                    "geo",
                                                    "made_with_ai",
                                                    "media",
                                                    "nullcast",
                                                    "paid_partnership",
                                                    "poll",
                                                    "quote_tweet_id",
                                                    "reply",
                                                    "reply_settings",
                                                    "share_with_followers",
                                                    "text"};
const std::set<std::string_view> kMediaMembers = {
    "call_to_actions",  "description",     "embeddable", "media_ids",
    "preview_media_id", "tagged_user_ids", "title"};
const std::set<std::string_view> kReplyMembers = {"auto_populate_reply_metadata",
                                                  "exclude_reply_user_ids", "in_reply_to_tweet_id"};

std::string UnknownMember(const rapidjson::Value& Obj, const std::set<std::string_view>& Known,
                          const std::string& Where) {
  for (auto M = Obj.MemberBegin(); M != Obj.MemberEnd(); ++M)
    if (!Known.count(std::string_view(M->name.GetString(), M->name.GetStringLength())))
      return Where + " has a member the description does not know: " + M->name.GetString();
  return {};
}

bool IsId(const rapidjson::Value& V) {
  return V.IsString() && IsIdPattern(std::string(V.GetString(), V.GetStringLength()));
}

}  // namespace

bool IsIdPattern(const std::string& Id) {
  return !Id.empty() && Id.size() <= 19 &&
         std::all_of(Id.begin(), Id.end(), [](char C) { return C >= '0' && C <= '9'; });
}

std::string CheckCreatePosts(const std::string& Body,
                             const std::function<bool(const std::string&)>& KnownMedia) {
  rapidjson::Document Doc;
  Doc.Parse(Body.data(), Body.size());
  if (Doc.HasParseError() || !Doc.IsObject())
    return "the body is no JSON object: " + Body.substr(0, 200);
  if (std::string Why = UnknownMember(Doc, kRequestMembers, "the request"); !Why.empty())
    return Why;
  bool HasText = false;
  if (Doc.HasMember("text")) {
    if (!Doc["text"].IsString())
      return "text is no string";
    HasText = Doc["text"].GetStringLength() > 0;
  }
  bool HasMedia = false;
  if (Doc.HasMember("media")) {
    const rapidjson::Value& M = Doc["media"];
    if (!M.IsObject())
      return "media is no object";
    if (std::string Why = UnknownMember(M, kMediaMembers, "media"); !Why.empty())
      return Why;
    if (!M.HasMember("media_ids") || !M["media_ids"].IsArray())
      return "media without a media_ids array";
    const auto& Ids = M["media_ids"];
    if (Ids.Empty() || Ids.Size() > 4)
      return "media_ids holds " + std::to_string(Ids.Size()) + " ids (1 to 4 are taken)";
    for (const auto& Id : Ids.GetArray()) {
      if (!IsId(Id))
        return "a media id that is no string of 1 to 19 digits";
      if (KnownMedia && !KnownMedia(Id.GetString()))
        return std::string("media id ") + Id.GetString() + " names no finished upload";
    }
    HasMedia = true;
  }
  if (Doc.HasMember("reply")) {
    const rapidjson::Value& R = Doc["reply"];
    if (!R.IsObject())
      return "reply is no object";
    if (std::string Why = UnknownMember(R, kReplyMembers, "reply"); !Why.empty())
      return Why;
    if (!R.HasMember("in_reply_to_tweet_id") || !IsId(R["in_reply_to_tweet_id"]))
      return "reply without an in_reply_to_tweet_id of 1 to 19 digits";
  }
  if (Doc.HasMember("quote_tweet_id") && !IsId(Doc["quote_tweet_id"]))
    return "quote_tweet_id is no string of 1 to 19 digits";
  if (!HasText && !HasMedia)
    return "neither text nor media";
  return {};
}

}  // namespace quillot2::test
