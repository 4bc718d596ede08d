// SPDX-License-Identifier: MIT
// Test control: failing, refusing, hiding and slowing members, and the switch that keeps it off.
#include <poll.h>

#include "host_fixture.h"

namespace hostsim_test {
namespace {

// Arms effects on members through control requests, then makes ordinary calls to see what a client
// gets. SetUp starts the host and keeps the ids of both application roots, the documents
// collection and the error object for the tests to share. An armed effect stays in the host after
// the request that set it: a fail is used up by a call, while a hide lasts until an unhide or a
// reset. The order of calls within a test therefore matters. The last test builds on HostTest
// directly because it has to start its host without the control.
class ControlTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    start_host();
    app5_ = client_->root(kApi5);
    app7_ = client_->root(kApi7);
    docs_ = client_->get_object(app7_, "Documents");
    error_ = client_->get_object(app7_, "KompasError");
  }
  uint64_t app5_ = 0, app7_ = 0, docs_ = 0, error_ = 0;
};

TEST_F(ControlTest, FailMakesTheNextCallsOfTheMemberFail) {
  // A null hr or text is left out of the request, which tests the defaults: E_FAIL for the code
  // and the standard message for the text. A code may be given unsigned or signed; -2147024809 is
  // the same 32 bits as 0x80070057.
  struct Case {
    Json hr;
    const char* text;
    int32_t expected_hr;
    const char* expected_text;
  } cases[] = {
      {0x80004005u, "сбой связи", wire::E_FAIL_, "сбой связи"},
      {-2147024809, nullptr, wire::E_INVALIDARG_, "The parameter is incorrect."},
      {nullptr, nullptr, wire::E_FAIL_, "Unspecified error"},
  };
  // All three fails are armed before the first call, so the replies also show that they queue up
  // and are used in order. "COUNT" against "Count" shows that case is ignored.
  for (const auto& c : cases) {
    Json req = {{"action", "fail"}, {"member", "COUNT"}};
    if (!c.hr.is_null()) req["hr"] = c.hr;
    if (c.text) req["text"] = c.text;
    client_->control(req);
  }
  for (const auto& c : cases) {
    Reply r = client_->request("get", docs_, "Count");
    EXPECT_EQ(r.kind(), "com");
    EXPECT_EQ(r.hr(), c.expected_hr);
    EXPECT_EQ(r.text(), c.expected_text);
  }
  // Three calls have used the three fails, so the fourth reaches the real member.
  EXPECT_EQ(client_->get(docs_, "Count"), Value(0));
  // Neither a "has" nor the "method" answer to a get uses up a fail.
  client_->control({{"action", "fail"}, {"member", "Add"}});
  EXPECT_EQ(client_->request("has", docs_, "Add").value(), Value(true));
  EXPECT_EQ(client_->request("get", docs_, "Add").kind(), "method");
  EXPECT_EQ(client_->request("invoke", docs_, "Add", {4, true}).kind(), "com");
  EXPECT_NE(client_->invoke_object(docs_, "Add", {4, true}), 0u);
}

TEST_F(ControlTest, RefuseAnswersFalseAndSetsTheChosenErrorState) {
  // A null api sets the error on both interfaces, while 7 or 5 sets it on that one and leaves the
  // other at 0. A null api7_text means the host's own text is expected, which is not the same as
  // an empty description given on purpose.
  struct Case {
    Json api;
    Json description;
    const char* member;
    Value answer;
    int api7_code, api5_code;
    const char* api7_text;
  } cases[] = {
      {nullptr, "контур разомкнут", "Add", Value(), 19, 19, "контур разомкнут"},
      {7, nullptr, "Add", Value(), 16, 0, nullptr},
      {5, nullptr, "Save", false, 0, 68, ""},
      {nullptr, "", "Save", false, 5, 5, ""},
  };
  // Gives the Save cases a document to act on, and is the one document counted at the end.
  uint64_t doc = client_->invoke_object(docs_, "Add", {4, true});
  for (const auto& c : cases) {
    // The code goes in the request once, so it is taken from whichever interface expects one: the
    // third row has 0 for API7 and sends 68.
    int code = c.api7_code ? c.api7_code : c.api5_code;
    Json req = {{"action", "refuse"}, {"member", c.member}, {"code", code}};
    if (!c.api.is_null()) req["api"] = c.api;
    if (!c.description.is_null()) req["description"] = c.description;
    client_->control(req);
    Value answer = std::string(c.member) == "Add" ? client_->invoke(docs_, "Add", {4, true}) : client_->invoke(doc, "Save");
    EXPECT_EQ(answer, c.answer) << c.member;
    EXPECT_EQ(client_->get(error_, "Code"), Value(c.api7_code));
    // Without a description the host's own text for the code is given.
    if (c.api7_text)
      EXPECT_EQ(client_->get(error_, "Description"), Value(c.api7_text));
    else
      EXPECT_EQ(client_->get(error_, "Description").as_text(),
                "Вырезающий контур не пересекает существующее твёрдое тело (проверьте направление cut_extrude: "
                "reverse/both/normal).");
    EXPECT_EQ(client_->invoke(app5_, "ksReturnResult"), Value(c.api5_code));
    // Without this the 16 left on API7 by the second row would still be there when the third row
    // expects 0.
    client_->invoke(error_, "Clear");
  }
  EXPECT_EQ(client_->get(docs_, "Count"), Value(1));  // the refused Adds created nothing
}

TEST_F(ControlTest, HiddenMemberIsMissingUntilUnhidden) {
  uint64_t part = client_->invoke_object(docs_, "Add", {4, true});
  uint64_t drawing = client_->invoke_object(docs_, "Add", {1, true});
  // Sends both a get and a has, and expects them to agree, so a hidden member can't be reported as
  // present by one and absent by the other.
  auto missing = [&](uint64_t obj, const char* name) {
    Reply r = client_->request("get", obj, name);
    bool has = client_->request("has", obj, name).value().truthy();
    EXPECT_EQ(has, r.ok()) << name;
    return r.kind() == "no_member";
  };
  client_->control({{"action", "hide"}, {"member", "documenttype"}, {"iface", "IKompasDocument3D"}});
  EXPECT_TRUE(missing(part, "DocumentType"));
  EXPECT_FALSE(missing(drawing, "DocumentType"));
  // With no "iface" the hide covers the member on both application objects, and the put below
  // shows that writing is blocked as well as reading.
  client_->control({{"action", "hide"}, {"member", "Visible"}});
  EXPECT_TRUE(missing(app5_, "Visible"));
  EXPECT_TRUE(missing(app7_, "Visible"));
  EXPECT_EQ(client_->request("put", app7_, "Visible", {true}).kind(), "no_member");
  client_->control({{"action", "unhide"}, {"member", "DocumentType"}});  // not the hide given with "iface"
  EXPECT_TRUE(missing(part, "DocumentType"));
  client_->control({{"action", "unhide"}, {"member", "DocumentType"}, {"iface", "ikompasdocument3d"}});
  EXPECT_FALSE(missing(part, "DocumentType"));
  // Lifts the hide on Visible, which no unhide has named.
  client_->control({{"action", "reset"}});
  EXPECT_FALSE(missing(app7_, "Visible"));
}

TEST_F(ControlTest, SlowCallHoldsEveryConnection) {
  client_->control({{"action", "slow"}, {"member", "BuildNumber"}, {"ms", 300}});
  // Connects and fetches its root before the slow call is sent, so the one request left to wait is
  // the get of Visible.
  Client other(socket_);
  uint64_t other_app = other.root(kApi7);
  client_->send_only({{"op", "get"}, {"obj", app7_}, {"name", "BuildNumber"}, {"args", Json::array()}});
  // The host serves one call at a time: by the time the other client has its answer, the slow call
  // has been answered as well.
  EXPECT_EQ(other.get(other_app, "Visible"), Value(true));
  // A zero timeout makes poll look without waiting, so the slow reply must already have arrived.
  pollfd p{client_->fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  EXPECT_TRUE(client_->receive().ok());
  client_->control({{"action", "slow"}, {"member", "BuildNumber"}, {"ms", 0}});
  EXPECT_TRUE(client_->request("get", app7_, "BuildNumber").ok());
}

TEST_F(ControlTest, PidAndMalformedRequests) {
  EXPECT_EQ(client_->control({{"action", "pid"}}), Value(static_cast<int64_t>(host_->pid())));
  // In order: not an object, an unknown action, a fail with no member, an api that is neither 5
  // nor 7, and a delay given as a string.
  Json bad[] = {Json("pid"), Json{{"action", "explode"}}, Json{{"action", "fail"}},
                Json{{"action", "refuse"}, {"member", "Add"}, {"api", 6}}, Json{{"action", "slow"}, {"member", "x"}, {"ms", "1"}}};
  for (const auto& b : bad) {
    Reply r = client_->send({{"op", "ctl"}, {"obj", 0}, {"name", ""}, {"args", Json::array({b})}});
    EXPECT_EQ(r.hr(), wire::E_INVALIDARG_) << b.dump();
  }
}

TEST_F(HostTest, TestControlIsOffUnlessTheHostWasStartedWithIt) {
  host_ = std::make_unique<HostProcess>();
  Client c(host_->wait_registered());
  Reply r = c.send({{"op", "ctl"}, {"obj", 0}, {"name", ""}, {"args", Json::array({{{"action", "pid"}}})}});
  EXPECT_EQ(r.kind(), "com");
  // The access-denied HRESULT, cast because replies carry the code as a signed 32-bit number.
  EXPECT_EQ(r.hr(), static_cast<int32_t>(0x80070005));
}

}  // namespace
}  // namespace hostsim_test
