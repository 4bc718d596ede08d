// SPDX-License-Identifier: MIT
// The wire format and the per-user registries: values keep their kinds through a round trip, frames
// are length-prefixed, registry names cannot leave their folder, stale running entries disappear.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "automation/wire/registry.h"
#include "automation/wire/typelib.h"
#include "automation/wire/wire.h"

using namespace orvela;

TEST(Wire, ValuesKeepTheirKinds) {
  ValueArray nested{Value(1), Value(1.0), Value(true), Value(), Value("тёмный"),
                    Value(ObjectRef{0x0102030405060708ULL, "ksPart", nullptr})};
  Value v(nested);
  Value back = wire::from_json(wire::decode_payload(wire::encode_frame(wire::to_json(v)).substr(4)));
  ASSERT_TRUE(back.is_array());
  const auto& a = back.as_array();
  EXPECT_TRUE(a[0].is_int());
  EXPECT_TRUE(a[1].is_double());
  EXPECT_TRUE(a[2].is_bool());
  EXPECT_TRUE(a[3].is_empty());
  EXPECT_EQ(a[4].as_text(), "тёмный");
  EXPECT_EQ(a[5].as_object().id, 0x0102030405060708ULL);
  EXPECT_EQ(a[5].as_object().iface, "ksPart");
}

TEST(Wire, FramesCrossASocket) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  wire::Json msg = {{"op", "get"}, {"obj", 7}, {"name", "BuildNumber"}};
  wire::write_frame(sv[0], wire::encode_frame(msg));
  auto payload = wire::read_frame(sv[1]);
  ASSERT_TRUE(payload);
  EXPECT_EQ(wire::decode_payload(*payload), msg);
  close(sv[0]);
  EXPECT_FALSE(wire::read_frame(sv[1]));  // orderly end of stream
  close(sv[1]);
}

// A peer that stops answering, before a frame or midway through one, cannot hold the reader past the
// deadline; a frame that arrives in time is read whole.
TEST(Wire, ReadsAndWritesKeepTheirDeadline) {
  using namespace std::chrono;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto soon = [] { return steady_clock::now() + milliseconds(100); };
  EXPECT_THROW(wire::read_frame(sv[1], soon()), wire::Timeout);
  std::string frame = wire::encode_frame(wire::Json{{"op", "root"}});
  wire::write_frame(sv[0], frame.substr(0, 3), soon());
  EXPECT_THROW(wire::read_frame(sv[1], soon()), wire::Timeout);
  wire::write_frame(sv[0], frame, soon());
  // What the timed-out read left behind is gone with it: the connection cannot be used any more, which
  // is why the client drops it.
  int big = 1 << 20;
  std::string huge(static_cast<size_t>(big) * 4, 'x');
  EXPECT_THROW(wire::write_frame(sv[0], huge, soon()), wire::Timeout);  // nobody reads: the buffer fills
  close(sv[0]);
  close(sv[1]);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  wire::write_frame(sv[0], frame, soon());
  auto payload = wire::read_frame(sv[1], soon());
  ASSERT_TRUE(payload);
  EXPECT_EQ(wire::decode_payload(*payload), (wire::Json{{"op", "root"}}));
  close(sv[0]);
  EXPECT_FALSE(wire::read_frame(sv[1], soon()));
  close(sv[1]);
}

// A batch of replies is read however the peer's writes split it: in one piece, a byte at a time, or
// with a large frame across many reads; what passes the last asked-for frame, an end of stream before
// it, and a silent peer are each refused.
TEST(Wire, ReadsABatchOfFrames) {
  using namespace std::chrono;
  auto soon = [] { return steady_clock::now() + milliseconds(200); };
  std::vector<wire::Json> msgs = {{{"ok", 1}}, {{"ok", std::string(300000, 'y')}}, {{"ok", "три"}}};
  std::string frames;
  for (const auto& m : msgs) frames += wire::encode_frame(m);
  auto expect_all = [&](const std::vector<std::string>& got) {
    ASSERT_EQ(got.size(), msgs.size());
    for (size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(wire::decode_payload(got[i]), msgs[i]);
  };
  int sv[2];

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::thread writer([&] { wire::write_frame(sv[0], frames, steady_clock::now() + seconds(5)); });
  expect_all(wire::read_frames(sv[1], msgs.size(), steady_clock::now() + seconds(5)));
  writer.join();
  close(sv[0]);
  close(sv[1]);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::thread trickle([&] {
    for (size_t i = 0; i < 40; ++i) {
      wire::write_frame(sv[0], frames.substr(i, 1), steady_clock::now() + seconds(5));
      std::this_thread::sleep_for(microseconds(200));
    }
    wire::write_frame(sv[0], frames.substr(40), steady_clock::now() + seconds(5));
  });
  expect_all(wire::read_frames(sv[1], msgs.size(), steady_clock::now() + seconds(5)));
  trickle.join();
  close(sv[0]);
  close(sv[1]);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  wire::write_frame(sv[0], wire::encode_frame(msgs[0]) + wire::encode_frame(msgs[2]), soon());
  EXPECT_THROW(wire::read_frames(sv[1], 1, soon()), std::runtime_error);  // one more than asked
  close(sv[0]);
  close(sv[1]);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  wire::write_frame(sv[0], wire::encode_frame(msgs[0]), soon());
  EXPECT_THROW(wire::read_frames(sv[1], 2, soon()), wire::Timeout);  // the second never comes
  wire::write_frame(sv[0], wire::encode_frame(msgs[0]), soon());
  close(sv[0]);
  try {
    wire::read_frames(sv[1], 2, soon());
    ADD_FAILURE() << "an end of stream before the second frame was taken for an answer";
  } catch (const wire::Timeout&) {
    ADD_FAILURE() << "an end of stream was taken for a silent peer";
  } catch (const std::runtime_error&) {
  }
  close(sv[1]);
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("orvela-wire-test-" + std::to_string(getpid()));
    setenv("ORVELA_COM_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(Registry, NamesCannotLeaveTheFolder) {
  for (const char* bad : {"../x", "a/b", "", "..", "x y"})
    EXPECT_THROW(registry::register_class(bad, {"/bin/true", ""}), std::invalid_argument) << bad;
}

TEST_F(Registry, StaleRunningEntriesAreDropped) {
  std::string sock = (dir_ / "s.sock").string();
  std::filesystem::create_directories(dir_);
  { FILE* f = fopen(sock.c_str(), "w"); fclose(f); }
  registry::register_running("Kompas.Application.5", {sock, static_cast<long>(getpid())});
  ASSERT_TRUE(registry::lookup_running("Kompas.Application.5"));
  registry::register_running("Kompas.Application.5", {sock, 999999999L});
  EXPECT_FALSE(registry::lookup_running("Kompas.Application.5"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "rot" / "Kompas.Application.5.json"));
}

// A running entry that is not ours to trust (writable by others, a link) counts as absent and is
// removed; the socket of an ended host goes with its entry.
TEST_F(Registry, UntrustedAndEndedEntriesAreRemoved) {
  std::filesystem::create_directories(dir_);
  std::string sock = (dir_ / "s.sock").string();
  { FILE* f = fopen(sock.c_str(), "w"); fclose(f); }
  auto entry = dir_ / "rot" / "Kompas.Application.5.json";
  registry::register_running("Kompas.Application.5", {sock, static_cast<long>(getpid())});
  std::filesystem::permissions(entry, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  EXPECT_FALSE(registry::lookup_running("Kompas.Application.5"));
  EXPECT_FALSE(std::filesystem::exists(entry));

  registry::register_running("Kompas.Application.5", {sock, static_cast<long>(getpid())});
  auto real = dir_ / "real.json";
  std::filesystem::rename(entry, real);
  std::filesystem::create_symlink(real, entry);
  EXPECT_FALSE(registry::lookup_running("Kompas.Application.5"));
  EXPECT_FALSE(std::filesystem::is_symlink(entry));

  const long ended = 999999999L;
  std::string host_sock = registry::host_socket_path(ended);
  { FILE* f = fopen(host_sock.c_str(), "w"); fclose(f); }
  registry::write_host_documents(ended, {"Деталь1"});
  EXPECT_EQ(registry::read_host_documents(ended), std::vector<std::string>{"Деталь1"});
  registry::register_running("Kompas.Application.5", {host_sock, ended});
  EXPECT_FALSE(registry::lookup_running("Kompas.Application.5"));
  EXPECT_FALSE(std::filesystem::exists(host_sock));
  EXPECT_FALSE(std::filesystem::exists(registry::host_documents_path(ended)));
  EXPECT_TRUE(std::filesystem::exists(sock));  // not a host's file: never removed on an entry's word
}

TEST_F(Registry, FolderIsPrivate) {
  registry::register_class("Kompas.Application.7", {"/x/KOMPAS.Exe", "{1}"});
  auto perms = std::filesystem::status(dir_).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  EXPECT_EQ(registry::lookup_class("Kompas.Application.7")->exe, "/x/KOMPAS.Exe");
}

TEST(TypeLib, RoundTrip) {
  typelib::Library lib{"Kompas6API5", "{0422828C-F174-495E-AC5D-D31014DBBE87}", 0, 1, 0, "API5", {}};
  lib.interfaces.push_back({"ksPart", "{1}", "Деталь",
                            {{"GetPart", typelib::MemberKind::Method, {"type"}, false, "doc", "ksPart"},
                             {"name", typelib::MemberKind::Property, {}, false, "имя", ""}}});
  auto back = typelib::from_text(typelib::to_text(lib), "mem");
  ASSERT_EQ(back.interfaces.size(), 1u);
  EXPECT_EQ(back.interfaces[0].members[0].returns, "ksPart");
  EXPECT_EQ(back.interfaces[0].members[1].kind, typelib::MemberKind::Property);
  EXPECT_THROW(typelib::from_text("{}", "x"), std::runtime_error);
}
