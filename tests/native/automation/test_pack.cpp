// SPDX-License-Identifier: MIT
// Requests and replies written and read straight as MessagePack: every kind of value comes back as the
// document path gives it, a peer's document-made messages read the same, and any shape beyond the
// plain one is left to the document path rather than read wrongly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "automation/wire/pack.h"
#include "automation/wire/wire.h"

using namespace orvela;
using wire::Json;

namespace {

std::string payload_of(const std::string& frame) {
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(frame[i]);
  EXPECT_EQ(n + 4, frame.size());
  return frame.substr(4);
}

ValueArray every_kind() {
  ValueArray nested{Value(1), Value("в"), ValueArray{Value(), Value(ObjectRef{7, "ksEntity", nullptr})}};
  return {Value(),
          Value(true),
          Value(false),
          Value(0),
          Value(127),
          Value(128),
          Value(255),
          Value(256),
          Value(int64_t{65535}),
          Value(int64_t{65536}),
          Value(int64_t{4294967295}),
          Value(int64_t{4294967296}),
          Value(std::numeric_limits<int64_t>::max()),
          Value(-1),
          Value(-32),
          Value(-33),
          Value(-128),
          Value(-129),
          Value(-32768),
          Value(-32769),
          Value(int64_t{-2147483648LL}),
          Value(int64_t{-2147483649LL}),
          Value(std::numeric_limits<int64_t>::min()),
          Value(0.1),
          Value(1.5),
          Value(-0.0),
          Value(1e300),
          Value(std::string()),
          Value(std::string(31, 'a')),
          Value(std::string(32, 'b')),
          Value(std::string(300, 'c')),
          Value(std::string(70000, 'd')),
          Value("Эскиз:1"),
          Value(ObjectRef{0x0102030405060708ULL, "IKompasDocument3D", nullptr}),
          Value(ObjectRef{1, std::string(300, 'i'), nullptr}),
          Value(ValueArray(20, Value(2))),
          Value(nested)};
}

void expect_same(const Value& a, const Value& b) {
  ASSERT_EQ(a.kind(), b.kind());
  if (a.is_double()) {
    EXPECT_EQ(std::signbit(a.as_double()), std::signbit(b.as_double()));
    EXPECT_EQ(a.as_double(), b.as_double());
  } else if (a.is_object()) {
    EXPECT_EQ(a.as_object().id, b.as_object().id);
    EXPECT_EQ(a.as_object().iface, b.as_object().iface);
  } else if (a.is_array()) {
    ASSERT_EQ(a.as_array().size(), b.as_array().size());
    for (size_t i = 0; i < a.as_array().size(); ++i) expect_same(a.as_array()[i], b.as_array()[i]);
  } else {
    EXPECT_TRUE(a == b);
  }
}

}  // namespace

TEST(Pack, RequestsKeepEveryValue) {
  const ValueArray args = every_kind();
  const std::string payload = payload_of(wire::request_frame("invoke", 42, "GetParam", args, nullptr, {{5, 2}, {9, 1}}));
  auto r = wire::read_plain_request(payload);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->op, "invoke");
  EXPECT_EQ(r->obj, 42u);
  EXPECT_EQ(r->name, "GetParam");
  ASSERT_EQ(r->args.size(), args.size());
  for (size_t i = 0; i < args.size(); ++i) expect_same(r->args[i], args[i]);
  EXPECT_EQ(r->rel, (std::vector<std::pair<uint64_t, uint64_t>>{{5, 2}, {9, 1}}));

  // The document path reads the same bytes to the same values.
  Json j = wire::decode_payload(payload);
  EXPECT_EQ(j["op"], "invoke");
  EXPECT_EQ(j["obj"], 42);
  EXPECT_EQ(j["rel"], Json::parse("[[5,2],[9,1]]"));
  for (size_t i = 0; i < args.size(); ++i) expect_same(wire::from_json(j["args"][i]), args[i]);
}

TEST(Pack, DocumentMadeRequestsReadAlike) {
  // A peer writing through the document: small doubles as 32-bit floats, short extensions as fixext.
  Json jargs = Json::array();
  for (const auto& a : every_kind()) jargs.push_back(wire::to_json(a));
  jargs.push_back(wire::to_json(Value(ObjectRef{3, "", nullptr})));  // an 8-byte extension: fixext 8
  Json msg = {{"op", "get"}, {"obj", 3}, {"name", "x"}, {"args", jargs}, {"rel", Json::parse("[[1,1]]")}};
  const std::string payload = wire::encode_frame(msg).substr(4);
  auto r = wire::read_plain_request(payload);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->args.size(), jargs.size());
  for (size_t i = 0; i < jargs.size(); ++i) expect_same(r->args[i], wire::from_json(jargs[i]));
}

TEST(Pack, OtherShapesAreLeftToTheDocument) {
  const Json plain = {{"op", "get"}, {"obj", 3}, {"name", "x"}, {"args", Json::array()}};
  auto payload = [](const Json& j) { return wire::encode_frame(j).substr(4); };
  ASSERT_TRUE(wire::read_plain_request(payload(plain)));
  ASSERT_TRUE(wire::read_plain_request(payload(Json::object())));  // every key may be missing
  std::vector<Json> others;
  auto with = [&](const char* key, Json v) {
    Json j = plain;
    j[key] = std::move(v);
    others.push_back(j);
  };
  with("args", Json::array({Json::object({{"action", "stat"}})}));  // a map among the arguments
  with("args", Json::array({Json::binary({1, 2, 3})}));             // a binary that is no object
  with("args", Json::array({Json::binary({1, 2, 3}, 2)}));          // an extension of another type
  with("args", Json::array({Json::binary({1, 2, 3}, 1)}));          // an object reference too short
  with("args", "not an array");
  with("obj", -1);
  with("obj", 1.5);
  with("op", 7);
  with("name", Json::array());
  with("rel", Json::parse("[[1]]"));
  with("rel", Json::parse("[[1,-2]]"));
  with("extra", 1);
  others.push_back({{"op", "ctl"}, {"args", Json::array({{{"action", "reset"}}})}});
  others.push_back(Json::array({1, 2}));
  others.push_back(Json("text"));
  for (const auto& j : others) EXPECT_FALSE(wire::read_plain_request(payload(j))) << j.dump();

  std::string good = payload(plain);
  EXPECT_FALSE(wire::read_plain_request(good + '\xc0'));                    // bytes after the message
  for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(wire::read_plain_request(good.substr(0, n)));
  // A key given twice.
  std::string twice = good;
  twice[0] = static_cast<char>(0x85);
  twice += payload(Json("op")) + payload(Json("put"));
  EXPECT_FALSE(wire::read_plain_request(twice));
  // An array claiming more items than there are bytes.
  std::string huge = payload(Json::object({{"args", Json::array()}}));
  huge.back() = static_cast<char>(0xdd);
  huge += std::string("\xff\xff\xff\xff", 4);
  EXPECT_FALSE(wire::read_plain_request(huge));
}

TEST(Pack, RepliesRoundTripAndDocumentRepliesReadAsBefore) {
  for (const Value& v : every_kind()) {
    wire::Reply sent;
    sent.ok = v;
    wire::Reply got = wire::read_reply(payload_of(wire::reply_frame(sent)));
    EXPECT_FALSE(got.failed);
    EXPECT_FALSE(got.hid);
    expect_same(got.ok, v);
  }
  wire::Reply err;
  err.failed = true;
  err.kind = "com";
  err.hr = wire::DISP_E_EXCEPTION_;
  err.text = "внутренняя ошибка";
  err.hid = true;
  const std::string frame = wire::reply_frame(err);
  wire::Reply got = wire::read_reply(payload_of(frame));
  EXPECT_TRUE(got.failed && got.hid);
  EXPECT_EQ(got.kind, "com");
  EXPECT_EQ(got.hr, wire::DISP_E_EXCEPTION_);
  EXPECT_EQ(got.text, "внутренняя ошибка");
  // A peer reading through the document sees the same reply.
  Json j = wire::decode_payload(payload_of(frame));
  EXPECT_EQ(j, Json::parse(R"({"err": {"kind": "com", "hr": -2147352567, "text": "внутренняя ошибка"}, "hid": true})"));

  // Replies of other shapes: the missing parts of an error as the client always took them.
  auto read = [](const Json& j) { return wire::read_reply(wire::encode_frame(j).substr(4)); };
  wire::Reply bare = read({{"err", Json::object()}});
  EXPECT_TRUE(bare.failed);
  EXPECT_EQ(bare.kind, "com");
  EXPECT_EQ(bare.hr, wire::E_FAIL_);
  EXPECT_EQ(bare.text, "");
  EXPECT_TRUE(read({{"ok", 1}, {"hid", false}}).hid);
  EXPECT_TRUE(read(Json::object()).ok.is_empty());
  EXPECT_THROW(read({{"ok", Json::binary({1, 2}, 2)}}), std::runtime_error);
  EXPECT_THROW(wire::read_reply(std::string("\x81\xa2ok", 4)), std::exception);  // cut short
}
