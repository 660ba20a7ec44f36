#include "Keyring.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "SecretLibrary.h"

namespace quillot2::session {

namespace {

// After the time-out the running call is cancelled; a cancelled call normally ends at once, this
// is how long it may still take before it is abandoned.
constexpr guint kGraceMs = 1000;

// libsecret's entries: KeyringFetchOrStore returns before anything here runs when they are
// missing.
const TSecretApi& Lib() {
  return *SecretApi();
}

const SecretSchema* Schema() {
  static const SecretSchema S = [] {
    SecretSchema X{};
    X.name = kKeyringSchemaName;
    X.flags = SECRET_SCHEMA_NONE;
    X.attributes[0].name = kKeyringAttribute;
    X.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return X;
  }();
  return &S;
}

// One asynchronous call's outcome, filled in by its callback.
struct Pending {
  bool Done = false;
  GAsyncResult* Result = nullptr;
};

void OnReady(GObject*, GAsyncResult* Result, gpointer Data) {
  auto* P = static_cast<Pending*>(Data);
  P->Result = static_cast<GAsyncResult*>(Lib().object_ref(Result));
  P->Done = true;
}

// A private main context for the keyring's calls (so the host's event loop is not run from
// here), a cancellable that fires at the deadline, and a last limit after which a call that
// ignores its cancellation is abandoned.
class Session {
 public:
  explicit Session(std::chrono::milliseconds Timeout)
      : Ctx_(Lib().main_context_new()), Cancel_(Lib().cancellable_new()) {
    Lib().main_context_push_thread_default(Ctx_);
    auto Ms = static_cast<guint>(Timeout.count() < 0 ? 0 : Timeout.count());
    Deadline_ = Lib().timeout_source_new(Ms);
    Lib().source_set_callback(Deadline_, &Session::OnDeadline, this, nullptr);
    Lib().source_attach(Deadline_, Ctx_);
    Last_ = Lib().timeout_source_new(Ms + kGraceMs);
    Lib().source_set_callback(Last_, &Session::OnLast, this, nullptr);
    Lib().source_attach(Last_, Ctx_);
  }
  ~Session() {
    Lib().source_destroy(Deadline_);
    Lib().source_unref(Deadline_);
    Lib().source_destroy(Last_);
    Lib().source_unref(Last_);
    Lib().main_context_pop_thread_default(Ctx_);
    Lib().main_context_unref(Ctx_);
    Lib().object_unref(Cancel_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  GCancellable* Cancel() const { return Cancel_; }
  bool TimedOut() const { return TimedOut_; }

  // Starts a call through Start(callback, data) and runs the context until it ends. Gives its
  // result (to be released by the caller), or nullptr when it had to be abandoned; its Pending
  // is then left to the call, which may still end later.
  template <typename F>
  GAsyncResult* Run(F&& Start) {
    auto* P = new Pending;
    Start(&OnReady, P);
    while (!P->Done && !GaveUp_)
      Lib().main_context_iteration(Ctx_, TRUE);
    if (!P->Done)
      return nullptr;
    GAsyncResult* R = P->Result;
    delete P;
    return R;
  }

 private:
  static gboolean OnDeadline(gpointer Data) {
    auto* S = static_cast<Session*>(Data);
    S->TimedOut_ = true;
    Lib().cancellable_cancel(S->Cancel_);
    return G_SOURCE_REMOVE;
  }
  static gboolean OnLast(gpointer Data) {
    static_cast<Session*>(Data)->GaveUp_ = true;
    return G_SOURCE_REMOVE;
  }

  GMainContext* Ctx_;
  GCancellable* Cancel_;
  GSource* Deadline_ = nullptr;
  GSource* Last_ = nullptr;
  bool TimedOut_ = false;
  bool GaveUp_ = false;
};

// Releases what a GLib call handed over, on every path.
struct Releaser {
  void operator()(gpointer P) const {
    if (P)
      Lib().object_unref(P);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser>;

std::string TakeError(GError* Err, const char* What) {
  std::string Text = What;
  if (Err) {
    Text += ": ";
    Text += Err->message;
    Lib().error_free(Err);
  }
  return Text;
}

KeyringAnswer Unavailable(std::string Reason) {
  KeyringAnswer A;
  A.Status = KeyringAnswer::Unavailable;
  A.Reason = std::move(Reason);
  return A;
}

KeyringAnswer Exchange(Session& S, SecretService* Svc, const std::string& Candidate) {
  // Only an unlocked default collection is used: storing into a locked or missing one would ask
  // the user for a password, which is no answer within a few seconds.
  GError* Err = nullptr;
  GAsyncResult* R = S.Run([&](GAsyncReadyCallback Cb, gpointer D) {
    Lib().collection_for_alias(Svc, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, S.Cancel(),
                               Cb, D);
  });
  if (!R)
    return Unavailable("the keyring did not answer");
  Ref<SecretCollection> Coll(Lib().collection_for_alias_finish(R, &Err));
  Lib().object_unref(R);
  if (Err)
    return Unavailable(TakeError(Err, "cannot find the default collection"));
  if (!Coll)
    return Unavailable("the keyring has no default collection");
  if (Lib().collection_get_locked(Coll.get()))
    return Unavailable("the keyring is locked");

  GHashTable* Attrs = Lib().hash_table_new(Lib().str_hash, Lib().str_equal);
  Lib().hash_table_insert(Attrs, const_cast<char*>(kKeyringAttribute),
                          const_cast<char*>(kKeyringAttributeValue));
  R = S.Run([&](GAsyncReadyCallback Cb, gpointer D) {
    Lib().service_search(
        Svc, Schema(), Attrs,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), S.Cancel(),
        Cb, D);
  });
  if (!R) {
    Lib().hash_table_unref(Attrs);
    return Unavailable("the keyring did not answer");
  }
  GList* Items = Lib().service_search_finish(Svc, R, &Err);
  Lib().object_unref(R);
  if (Err) {
    Lib().hash_table_unref(Attrs);
    return Unavailable(TakeError(Err, "cannot search the keyring"));
  }
  KeyringAnswer A;
  bool Locked = false;
  for (GList* L = Items; L; L = L->next) {
    auto* Item = static_cast<SecretItem*>(L->data);
    if (Lib().item_get_locked(Item)) {
      Locked = true;
      continue;
    }
    SecretValue* V = Lib().item_get_secret(Item);
    if (!V)
      continue;
    gsize Len = 0;
    const gchar* Text = Lib().value_get(V, &Len);
    if (A.Status != KeyringAnswer::Found && Text) {
      A.Status = KeyringAnswer::Found;
      A.Secret.assign(Text, Len);
    }
    Lib().value_unref(V);
  }
  Lib().list_free_full(Items, Lib().object_unref);
  if (A.Status == KeyringAnswer::Found || Locked) {
    Lib().hash_table_unref(Attrs);
    return A.Status == KeyringAnswer::Found ? A : Unavailable("the key's item is locked");
  }

  SecretValue* Value =
      Lib().value_new(Candidate.data(), static_cast<gssize>(Candidate.size()), "text/plain");
  R = S.Run([&](GAsyncReadyCallback Cb, gpointer D) {
    Lib().service_store(Svc, Schema(), Attrs, SECRET_COLLECTION_DEFAULT, "TQuillot2 token file key",
                        Value, S.Cancel(), Cb, D);
  });
  Lib().value_unref(Value);
  Lib().hash_table_unref(Attrs);
  if (!R)
    return Unavailable("the keyring did not answer");
  gboolean Ok = Lib().service_store_finish(Svc, R, &Err);
  Lib().object_unref(R);
  if (!Ok)
    return Unavailable(TakeError(Err, "cannot store the key in the keyring"));
  A.Status = KeyringAnswer::Stored;
  A.Secret = Candidate;
  return A;
}

}  // namespace

bool SessionBusConfigured() {
  const char* Addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (Addr && *Addr)
    return true;
  const char* Run = std::getenv("XDG_RUNTIME_DIR");
  if (!Run || !*Run)
    return false;
  struct stat St {};
  return ::stat((std::string(Run) + "/bus").c_str(), &St) == 0 && S_ISSOCK(St.st_mode);
}

KeyringAnswer KeyringFetchOrStore(const std::string& Candidate, std::chrono::milliseconds Timeout) {
  if (!SessionBusConfigured())
    return Unavailable("no session bus");
  if (!SecretApi())
    return Unavailable(SecretApiError());
  Session S(Timeout);
  GError* Err = nullptr;
  GAsyncResult* R = S.Run([&](GAsyncReadyCallback Cb, gpointer D) {
    Lib().service_get(SECRET_SERVICE_OPEN_SESSION, S.Cancel(), Cb, D);
  });
  if (!R)
    return Unavailable("the keyring did not answer");
  Ref<SecretService> Svc(Lib().service_get_finish(R, &Err));
  Lib().object_unref(R);
  if (!Svc)
    return Unavailable(TakeError(
        Err, S.TimedOut() ? "the keyring did not answer in time" : "cannot reach the keyring"));
  // A lost session bus must not end the program (GLib's shared bus connection would).
  // (A SecretService is a GDBusProxy: its instance struct begins with the proxy's.)
  Lib().dbus_connection_set_exit_on_close(
      Lib().dbus_proxy_get_connection(reinterpret_cast<GDBusProxy*>(Svc.get())), FALSE);
  KeyringAnswer A = Exchange(S, Svc.get(), Candidate);
  if (A.Status == KeyringAnswer::Unavailable && S.TimedOut())
    A.Reason = "the keyring did not answer in time";
  // Drop libsecret's shared service object: it listens on this private context, which ends here.
  Svc.reset();
  Lib().service_disconnect();
  return A;
}

}  // namespace quillot2::session
