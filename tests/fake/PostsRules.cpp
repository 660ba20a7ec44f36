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

const std::set<std::string_view> kPollMembers = {"duration_minutes", "options", "reply_settings"};
const std::set<std::string_view> kEditMembers = {"previous_post_id"};

bool IsReplySettingsValue(const rapidjson::Value& V) {
  if (!V.IsString())
    return false;
  const std::string_view S(V.GetString(), V.GetStringLength());
  return S == "following" || S == "mentionedUsers" || S == "subscribers" || S == "verified";
}

// Code points of UTF-8 text (its octets that begin one).
std::size_t CodePointsOf(const char* Text, std::size_t Size) {
  return static_cast<std::size_t>(std::count_if(
      Text, Text + Size, [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
}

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
  if (Doc.HasMember("poll")) {
    // CreatePostsPoll: options (2 to 4 strings of 1 to 25 characters) and duration_minutes (5 to
    // 10080) required, reply_settings beside them, nothing else; the service takes no poll
    // together with media.
    const rapidjson::Value& P = Doc["poll"];
    if (!P.IsObject())
      return "poll is no object";
    if (std::string Why = UnknownMember(P, kPollMembers, "poll"); !Why.empty())
      return Why;
    if (!P.HasMember("options") || !P["options"].IsArray())
      return "poll without an options array";
    const auto& Options = P["options"];
    if (Options.Size() < 2 || Options.Size() > 4)
      return "poll options: " + std::to_string(Options.Size()) + " (2 to 4 are taken)";
    for (const auto& O : Options.GetArray()) {
      if (!O.IsString())
        return "a poll option that is no string";
      const std::size_t Chars = CodePointsOf(O.GetString(), O.GetStringLength());
      if (Chars < 1 || Chars > 25)
        return "a poll option of " + std::to_string(Chars) + " characters (1 to 25 are taken)";
    }
    if (!P.HasMember("duration_minutes") || !P["duration_minutes"].IsInt())
      return "poll without an integer duration_minutes";
    const int Minutes = P["duration_minutes"].GetInt();
    if (Minutes < 5 || Minutes > 10080)
      return "poll duration_minutes " + std::to_string(Minutes) + " (5 to 10080 are taken)";
    if (P.HasMember("reply_settings") && !IsReplySettingsValue(P["reply_settings"]))
      return "poll reply_settings is none of the four";
    if (HasMedia)
      return "a poll together with media";
  }
  if (Doc.HasMember("reply_settings") && !IsReplySettingsValue(Doc["reply_settings"]))
    return "reply_settings is none of following, mentionedUsers, subscribers, verified";
  if (Doc.HasMember("community_id") && !IsId(Doc["community_id"]))
    return "community_id is no string of 1 to 19 digits";
  if (Doc.HasMember("edit_options")) {
    const rapidjson::Value& E = Doc["edit_options"];
    if (!E.IsObject())
      return "edit_options is no object";
    if (std::string Why = UnknownMember(E, kEditMembers, "edit_options"); !Why.empty())
      return Why;
    if (!E.HasMember("previous_post_id") || !IsId(E["previous_post_id"]))
      return "edit_options without a previous_post_id of 1 to 19 digits";
  }
  if (!HasText && !HasMedia)
    return "neither text nor media";
  return {};
}

}  // namespace quillot2::test
