// The deletion of a tweet (deletePosts of the service's API description: DELETE /2/tweets/{id},
// answered {"data":{"deleted":true}}).
#include <string>

#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"
#include "http/HttpClient.h"
#include "post/PostBody.h"
#include "token/ApiCredentials.h"
#include "token/JsonText.h"
#include "util/ControlText.h"

namespace quillot2 {

namespace {

// In: the answer's body. Throws ERefusedAnswer unless it says the tweet was deleted: a 200 with
// "deleted":false (the service kept the tweet) is no success.
void ReadDeleteAnswer(const std::string& Body) {
  rapidjson::Document Doc;
  if (!ParseAnswerJson(Body, Doc) || !Doc.IsObject())
    throw ERefusedAnswer("The answer to the deletion is no JSON object");
  const auto Data = Doc.FindMember("data");
  std::string Deleted;
  if (Data == Doc.MemberEnd() || !Data->value.IsObject() ||
      !TryGetJsonString(Data->value, "deleted", Deleted))
    throw ERefusedAnswer("The answer does not say whether the tweet was deleted");
  if (Deleted != "true")
    throw ERefusedAnswer("The service did not delete the tweet");
}

}  // namespace

bool TQuillot2::DeleteTweet(const std::string& Id) {
  if (Busy())
    return false;
  ClearLastError();
  if (!IsTweetId(Id)) {
    LogHttpError(
        "TQuillot2.DeleteTweet: ", "No tweet id (1 to 19 digits): \"" + EscapeControls(Id) + "\"",
        {eoDeleteTweet, ekBadRequest, 0});
    return false;
  }
  // A bearer older than its life would be refused; the refreshed tokens reach the host at once,
  // since the service has let the old refresh token go.
  TRefreshOutcome How = rfFailed;
  if (RefreshWhenOld(How)) {
    if (How == rfTokenRefused && FAuthStateChanged)
      FAuthStateChanged(osNoneAuthorized, av20);
    if ((How == rfTaken || How == rfTokenRefused) && FSetJsonEvent_v2)
      FSetJsonEvent_v2(v2_Tokens());
    if (How == rfRefused || How == rfTokenRefused)
      return false;
  }
  const TApiCredentials Credentials = HoldsBearer_v2() ? acBearer
                                      : HoldsOAuth1()  ? acOAuth1
                                                       : acNone;
  const std::string Url = "https://" + ApiHost + "/2/tweets/" + Id;
  return RunRequest(rkDeleteTweet, [&](THttpClient& Http) {
    AuthorizeApi20(Http, Credentials);
    std::string Answer;
    Http.Delete(Url, Answer);
    ReadDeleteAnswer(Answer);
  });
}

}  // namespace quillot2
