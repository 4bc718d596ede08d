// SPDX-License-Identifier: MIT
// The host as an automation server: root objects, properties and methods, member lookup, the three
// kinds of error, interface queries, reference counting, several clients, and who may connect.
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host_fixture.h"

namespace hostsim_test {
namespace {

// Runs a host and checks how it answers clients: root objects, member names, error kinds,
// interface queries, reference counts and the rights on its socket. SetUp prepares the base
// fixture, starts the host and then fetches the two root objects, in that order, because a root
// request needs a running host to answer it. Each test starts from app5_ or app7_ and reaches
// other objects through calls that return new ids. Helpers such as get and invoke serve where a
// value is expected, while request hands back the whole Reply so that an error kind or HRESULT can
// be compared.
class ProtocolTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    start_host();
    app5_ = client_->root(kApi5);
    app7_ = client_->root(kApi7);
  }
  uint64_t app5_ = 0, app7_ = 0;
};

TEST_F(ProtocolTest, RootObjectsAnswerTheirProgId) {
  struct Case {
    const char* progid;
    const char* iface;
  } cases[] = {{kApi5, "KompasObject"}, {kApi7, "IApplication"}, {"KOMPAS.APPLICATION.7", "IApplication"}};
  for (const auto& c : cases) {
    Value v = client_->request("root", 0, c.progid).value();
    ASSERT_TRUE(v.is_object()) << c.progid;
    EXPECT_EQ(v.as_object().iface, c.iface) << c.progid;
  }
  // A prog id the host does not serve must come back as a COM failure with its HRESULT, not as an
  // empty value.
  Reply r = client_->request("root", 0, "Kompas.Application.6");
  EXPECT_EQ(r.kind(), "com");
  EXPECT_EQ(r.hr(), wire::MK_E_UNAVAILABLE_);
}

TEST_F(ProtocolTest, PropertiesReadBackWhatWasWrittenOnEitherInterface) {
  struct Case {
    bool api7_writes;
    const char* member;
    // The rows run in order on one host. Visible starts true, so the first row turns it off
    // through one interface and the second turns it on through the other; a write that did nothing
    // would show up in either. The third writes the value already there.
    Value written;
  } cases[] = {{true, "Visible", false}, {false, "Visible", true}, {true, "Visible", true},
               {true, "HideMessage", 1}, {true, "HideMessage", 2}};
  EXPECT_EQ(client_->get(app7_, "Visible"), Value(true));  // started by the user
  for (const auto& c : cases) {
    client_->put(c.api7_writes ? app7_ : app5_, c.member, c.written);
    EXPECT_EQ(client_->get(app7_, c.member), c.written) << c.member;
    // HideMessage is read back through app7_ alone; Visible must agree on both interfaces.
    if (std::string(c.member) == "Visible") {
      EXPECT_EQ(client_->get(app5_, c.member), c.written);
    }
  }
  // The kind is pinned but not the number, so a new build number does not break the test.
  EXPECT_EQ(client_->get(app7_, "BuildNumber").kind(), orvela::ValueKind::Int);
  EXPECT_EQ(client_->invoke(app7_, "ApplicationName", {true}), Value("КОМПАС-3D v24.0"));
  EXPECT_EQ(client_->invoke(app7_, "ApplicationName", {false}), Value("КОМПАС-3D"));
}

TEST_F(ProtocolTest, MemberNamesIgnoreLetterCase) {
  // Ids are compared, not just success: another spelling must lead to the very same object.
  uint64_t documents = client_->get_object(app7_, "Documents");
  for (const char* name : {"documents", "DOCUMENTS", "dOcUmEnTs"}) EXPECT_EQ(client_->get_object(app7_, name), documents);
  for (const char* name : {"count", "COUNT"}) EXPECT_EQ(client_->get(documents, name), Value(0));
  uint64_t doc = client_->invoke_object(documents, "add", {4, true});
  uint64_t doc5 = client_->invoke_object(app5_, "activedocument3d");
  uint64_t part = client_->invoke_object(doc5, "GETPART", {-1});
  for (const char* name : {"name", "Name", "NAME"}) EXPECT_EQ(client_->get(part, name), Value("Деталь"));
  EXPECT_EQ(client_->get(doc, "documenttype"), Value(4));
}

TEST_F(ProtocolTest, ErrorsTellMissingMembersFromMethodsFromFailures) {
  uint64_t documents = client_->get_object(app7_, "Documents");
  struct Case {
    const char* op;
    uint64_t obj;
    const char* name;
    ValueArray args;
    // "no_member" means the name is unknown, "method" that a get named something that has to be
    // invoked, and "com" that the request failed with an HRESULT. A client needs the first two
    // kept apart to tell a missing name from a callable one.
    const char* kind;
    int32_t hr;
  } cases[] = {
      {"get", app7_, "NoSuchMember", {}, "no_member", 0},
      {"invoke", app7_, "NoSuchMember", {}, "no_member", 0},
      {"put", app7_, "NoSuchMember", {1}, "no_member", 0},
      {"get", app7_, "Quit", {}, "method", 0},
      {"get", documents, "Item", {}, "method", 0},
      {"put", app7_, "BuildNumber", {5}, "com", wire::DISP_E_MEMBERNOTFOUND_},
      {"put", app7_, "Quit", {5}, "com", wire::DISP_E_MEMBERNOTFOUND_},
      {"invoke", documents, "Item", {"first"}, "com", wire::DISP_E_TYPEMISMATCH_},
      {"invoke", documents, "Item", {}, "com", static_cast<int32_t>(0x8002000F)},
      {"invoke", app7_, "ApplicationName", {true, 1}, "com", wire::DISP_E_BADPARAMCOUNT_},
      {"put", app7_, "Visible", {"yes"}, "com", wire::DISP_E_TYPEMISMATCH_},
      {"get", 999999, "Visible", {}, "com", wire::RPC_E_DISCONNECTED_},
  };
  for (const auto& c : cases) {
    Reply r = client_->request(c.op, c.obj, c.name, c.args);
    EXPECT_EQ(r.kind(), c.kind) << c.op << " " << c.name << ": " << r.j.dump();
    // Zero in the table means the row has no HRESULT to compare.
    if (c.hr) {
      EXPECT_EQ(r.hr(), c.hr) << c.op << " " << c.name;
    }
  }
  // The host survived the "get" of Quit without quitting, and a property may also be invoked.
  EXPECT_EQ(client_->invoke(app7_, "BuildNumber").kind(), orvela::ValueKind::Int);
  // "has" answers for methods as well as properties, ignores letter case, and speaks for the one
  // object asked: ActiveDocument3D is absent here but present on app5_ below.
  struct Has {
    const char* name;
    bool has;
  } has[] = {{"Visible", true}, {"quit", true}, {"KompasError", true}, {"ActiveDocument3D", false}, {"Nope", false}};
  for (const auto& h : has) EXPECT_EQ(client_->request("has", app7_, h.name).value(), Value(h.has)) << h.name;
  EXPECT_EQ(client_->request("has", app5_, "ActiveDocument3D").value(), Value(true));
}

TEST_F(ProtocolTest, QueryInterfaceAnswersTheSameObjectForOfferedInterfacesOnly) {
  const auto& iid = interface_ids();
  uint64_t documents = client_->get_object(app7_, "Documents");
  uint64_t drawing = client_->invoke_object(documents, "Add", {1, true});
  uint64_t part = client_->invoke_object(documents, "Add", {4, true});
  uint64_t top = client_->get_object(part, "TopPart");
  struct Case {
    uint64_t obj;
    std::string iid;
    // An offered interface must answer with the id that was asked, since all interfaces of an
    // object share one identity; otherwise the reply is E_NOINTERFACE.
    bool offered;
  } cases[] = {
      {app7_, iid.at("IApplication"), true},
      {app7_, "{00020400-0000-0000-C000-000000000046}", true},  // IDispatch
      {app7_, "00000000-0000-0000-c000-000000000046", true},    // IUnknown, any spelling
      {app7_, iid.at("KompasObject"), false},
      {app5_, iid.at("KompasObject"), true},
      {app5_, iid.at("IApplication"), false},
      {part, iid.at("IKompasDocument3D"), true},
      {part, iid.at("IKompasDocument"), true},
      {part, iid.at("IKompasDocument2D"), false},
      {drawing, iid.at("IKompasDocument2D"), true},
      {drawing, iid.at("IKompasDocument3D"), false},
      {top, iid.at("IPart7"), true},
      {top, iid.at("IFeature7"), true},
      {top, iid.at("ksPart"), false},
  };
  for (const auto& c : cases) {
    Reply r = client_->request("qi", c.obj, c.iid);
    if (c.offered) {
      EXPECT_EQ(id_of(r.value()), c.obj) << c.iid;
    } else {
      EXPECT_EQ(r.kind(), "com") << c.iid;
      EXPECT_EQ(r.hr(), wire::E_NOINTERFACE_) << c.iid;
    }
  }
  // Two names sharing one id could not be told apart by a query, so the table must hold no
  // duplicates.
  std::set<std::string> distinct;
  for (const auto& [name, id] : iid) EXPECT_TRUE(distinct.insert(id).second) << name;
}

TEST_F(ProtocolTest, ObjectsKeepTheirIdUntilEveryReferenceIsReleased) {
  uint64_t documents = client_->get_object(app7_, "Documents");
  EXPECT_EQ(client_->get_object(app7_, "Documents"), documents);  // handed out twice now
  // A release list holds pairs of object id and number of references to give back. Two fetches
  // above made two references, so this list can be used twice before the object is gone.
  Json one = Json::array({Json::array({documents, 1})});
  EXPECT_TRUE(client_->request("release", 0, "", {}, one).ok());
  EXPECT_EQ(client_->get(documents, "Count"), Value(0));  // one reference left
  // The last reference rides along with a call; the release happens before the call runs.
  EXPECT_EQ(client_->request("get", documents, "Count", {}, one).hr(), wire::RPC_E_DISCONNECTED_);
  // Releasing what is not held changes nothing; the object can be fetched again.
  EXPECT_TRUE(client_->request("release", 0, "", {}, Json::array({Json::array({12345, 7})})).ok());
  // The new id has to be valid, but whether it equals the old one is left open.
  uint64_t again = client_->get_object(app7_, "Documents");
  EXPECT_NE(again, 0u);
  EXPECT_EQ(client_->get(again, "Count"), Value(0));
}

TEST_F(ProtocolTest, ClientsShareTheHostsDocumentsButNotTheirReferences) {
  uint64_t doc = client_->invoke_object(client_->get_object(app7_, "Documents"), "Add", {4, true});
  std::string name = client_->get(doc, "Name").as_text();
  {
    Client other(socket_);
    uint64_t other_app = other.root(kApi7);
    uint64_t other_docs = other.get_object(other_app, "Documents");
    EXPECT_EQ(other.get(other_docs, "Count"), Value(1));
    uint64_t seen = other.invoke_object(other_docs, "Item", {0});
    EXPECT_EQ(other.get(seen, "Name"), Value(name));
    EXPECT_EQ(other.get(seen, "Active"), Value(true));
    // The new document becomes the active one for the whole host, which is why ours reads Active
    // as false below and the count is 2.
    other.invoke(other_docs, "Add", {5, true});
  }  // the other client's references go with its connection, ours stay
  EXPECT_EQ(client_->get(doc, "Name"), Value(name));
  EXPECT_EQ(client_->get(doc, "Active"), Value(false));
  EXPECT_EQ(client_->get(client_->get_object(app7_, "Documents"), "Count"), Value(2));
}

TEST_F(ProtocolTest, SocketIsPrivateAndRefusesOtherUsers) {
  struct stat st {};
  ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Masking with 0777 drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
  // Open the way through the file system, so that only the host's credential check stands between
  // another user and the host.
  std::string test_dir = com_dir_.substr(0, com_dir_.rfind('/'));
  // 0711 lets other users pass through a directory without listing it. Connecting also needs write
  // permission on the socket file, hence 0666 below.
  ASSERT_EQ(::chmod(test_dir.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(com_dir_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
  pid_t child = ::fork();
  // The child leaves through _exit, so it runs none of the parent's test teardown. Its exit code
  // tells the outcome: 0 refused, 1 served, 3 could not change user, 4 could not connect.
  if (child == 0) {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    try {
      wire::write_frame(fd, wire::encode_frame({{"op", "root"}, {"obj", 0}, {"name", kApi7}, {"args", Json::array()}}));
      ::_exit(wire::read_frame(fd) ? 1 : 0);  // an answer means the host served a stranger
    } catch (const std::exception&) {
      ::_exit(0);  // the connection was closed on us
    }
  }
  // The child is awaited and the modes are restored before any assertion, because a failing ASSERT
  // would return with the directories still open.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(socket_.c_str(), 0600);
  ::chmod(com_dir_.c_str(), 0700);
  ::chmod(test_dir.c_str(), 0700);
  // A child killed by a signal has no exit code, so that is ruled out before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(client_->request("get", app7_, "Visible").ok());  // the host's own user is still served
}

}  // namespace
}  // namespace hostsim_test
