// SPDX-License-Identifier: MIT
// The host as a program: how it ends and leaves the running-object table, how COM activation starts
// it, its class registration, and the installation files it writes.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "automation/wire/registry.h"
#include "automation/wire/typelib.h"
#include "host_fixture.h"

namespace hostsim_test {
namespace {

namespace fs = std::filesystem;

// An entry in the running-object table is a file rot/<progid>.json under the COM directory, so a
// revoked entry shows as a missing file.
bool running_entry_file_exists(const std::string& com_dir, const char* progid) {
  return fs::exists(com_dir + "/rot/" + progid + ".json");
}

// Each round starts a host of its own and ends it in another way, through Quit of either API or by
// a signal. The traces left must be the same: exit code 0, no table entries, no socket.
TEST_F(HostTest, HostEndsOnQuitOrSignalAndRevokesItsEntries) {
  struct Case {
    const char* how;
  } cases[] = {{"api5"}, {"api7"}, {"SIGTERM"}, {"SIGINT"}};
  for (const auto& c : cases) {
    start_host();
    std::string how = c.how;
    if (how == "api5" || how == "api7") {
      uint64_t app = client_->root(how == "api5" ? kApi5 : kApi7);
      EXPECT_TRUE(client_->request("invoke", app, "Quit").ok()) << how;
    } else {
      ::kill(host_->pid(), how == "SIGTERM" ? SIGTERM : SIGINT);
    }
    // The signals have to give the same exit code as Quit, so the host must shut down in order
    // when it receives one.
    EXPECT_EQ(host_->wait_exit(10), 0) << how;
    for (const char* progid : {kApi5, kApi7}) EXPECT_FALSE(running_entry_file_exists(com_dir_, progid)) << how;
    EXPECT_FALSE(fs::exists(socket_)) << how;
    EXPECT_THROW(client_->request("get", 1, "Visible"), std::exception) << how;  // nobody answers any more
    // Client and process are both dropped so that the next round starts with nothing left from
    // this one.
    client_.reset();
    host_.reset();
  }
}

TEST_F(HostTest, ActivatedHostStartsHiddenAndLeavesWhenNobodyUsesIt) {
  start_host({"-Embedding"});
  EXPECT_EQ(client_->get(client_->root(kApi7), "Visible"), Value(false));
  EXPECT_EQ(client_->get(client_->root(kApi5), "Visible"), Value(false));
  // This is the fixture's one connection, and the host was not made visible, so dropping it must
  // make the process end by itself with code 0.
  client_.reset();  // the last client goes
  EXPECT_EQ(host_->wait_exit(20), 0);
  for (const char* progid : {kApi5, kApi7}) EXPECT_FALSE(running_entry_file_exists(com_dir_, progid));
}

TEST_F(HostTest, ActivatedHostShownToTheUserStays) {
  start_host({"-Embedding"});
  client_->put(client_->root(kApi7), "Visible", true);
  client_.reset();
  // -1 means the process was still running when the wait ended. Here that is the wanted result,
  // since the window was made visible before the client left.
  EXPECT_EQ(host_->wait_exit(3), -1);
  // The fixture's client is gone, so a second connection shows that the host still serves callers
  // and has kept its state.
  Client c(socket_);
  EXPECT_EQ(c.get(c.root(kApi7), "Visible"), Value(true));
}

TEST_F(HostTest, RegistrationDelayIsHonouredWithoutLosingTheHost) {
  // The host is told to wait 300 ms before it registers, and start_host must still end up with a
  // client that gets an answer.
  start_host({}, {{"ORVELA_HOST_REGISTER_DELAY_MS", "300"}});
  EXPECT_TRUE(client_->request("get", client_->root(kApi7), "Visible").ok());
}

// Runs the host with a single switch and returns its exit code. It suits switches that do their
// work and exit, because it waits for the end of the process.
int run_host(const std::string& arg) {
  HostProcess p({arg});
  return p.wait_exit(20);
}

TEST_F(HostTest, RegServerRegistersClassesAndTypeLibraries) {
  ASSERT_EQ(run_host("--regserver"), 0);
  struct Case {
    const char* progid;
    const char* guid;
    const char* file;
    const char* name;
  } cases[] = {{kApi5, "{0422828C-F174-495E-AC5D-D31014DBBE87}", "/kAPI5.tlb", "Kompas6API5"},
               {kApi7, "{69AC2981-37C0-4379-84FD-5DD2F3C0A520}", "/kAPI7.tlb", "KompasAPI7"}};
  // Collects the class identifiers: insert reports false for a value already present, so two
  // program names sharing one class would fail.
  std::set<std::string> clsids;
  for (const auto& c : cases) {
    auto cls = orvela::registry::lookup_class(c.progid);
    ASSERT_TRUE(cls) << c.progid;
    // The expected path is normalised because the registry holds it without "." or ".." steps,
    // which the build's own path may contain.
    EXPECT_EQ(cls->exe, fs::path(HOSTSIM_EXE).lexically_normal().string());
    EXPECT_TRUE(clsids.insert(cls->clsid).second);
    auto tlb = orvela::registry::lookup_typelib(c.guid, 1, 0, 0);
    ASSERT_TRUE(tlb) << c.guid;
    EXPECT_EQ(tlb->path, std::string(HOSTSIM_BIN) + c.file);
    // Loading the registered path checks the library's content as well, so an entry that points to
    // the wrong file fails on its name or identifier.
    auto lib = orvela::typelib::load_file(tlb->path);
    EXPECT_EQ(lib.name, c.name);
    EXPECT_EQ(lib.guid, c.guid);
    EXPECT_EQ(lib.lcid, 0);
    EXPECT_EQ(lib.major, 1);
    EXPECT_EQ(lib.minor, 0);
  }
  // Unregistering must undo both kinds of entry, so the same lookups are repeated and have to find
  // nothing.
  ASSERT_EQ(run_host("--unregserver"), 0);
  for (const auto& c : cases) {
    EXPECT_FALSE(orvela::registry::lookup_class(c.progid));
    EXPECT_FALSE(orvela::registry::lookup_typelib(c.guid, 1, 0, 0));
  }
  // An unknown switch has its own exit code, 2, distinct from the 0 of a switch that succeeded.
  EXPECT_EQ(run_host("--no-such-switch"), 2);
}

// Reads the integer members of the class named constants from a generated Python module. Lines
// before the class header, and lines of another shape, are skipped without a message, so a missing
// file gives an empty map and shows up later as a missing name.
std::map<std::string, long> read_constants(const std::string& file) {
  std::ifstream in(std::string(HOSTSIM_BIN) + file);
  std::map<std::string, long> out;
  std::string line;
  bool in_class = false;
  // A row needs four spaces of indent, a decimal number and a trailing comment after two spaces. "
  // pTop_Part = -1  # text" gives pTop_Part and -1, while the same row without its comment is
  // ignored.
  std::regex row(R"(^    ([A-Za-z_][A-Za-z0-9_]*) = (-?\d+)  # .+$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (line == "class constants:") in_class = true;
    if (in_class && std::regex_match(line, m, row)) out[m[1]] = std::stol(m[2]);
  }
  return out;
}

// Splits "dtNormal 0 dtReverse 1" into two entries. Reading stops at the first pair whose value is
// not a number, and the rest of the text is lost silently, so the pieces of the long literals
// below must each keep their trailing space.
std::map<std::string, long> parse_pairs(const char* text) {
  std::map<std::string, long> out;
  std::istringstream in(text);
  std::string name;
  long value;
  while (in >> name >> value) out[name] = value;
  return out;
}

TEST(SupportFiles, ConstantModulesHoldEveryBuiltInConstant) {
  auto general = read_constants("/constants.py");
  auto model = read_constants("/constants3d.py");
  auto expected_general = parse_pairs(
      "ksDocumentUnknown 0 ksDocumentDrawing 1 ksDocumentFragment 2 ksDocumentSpecification 3 ksDocumentPart 4 "
      "ksDocumentAssembly 5 ksDocumentTextual 6 ksHideMessageYes 1 ksHideMessageNo 2 ksShowMessage 0 "
      "ksRasterFormatBMP 0 ksRasterFormatPNG 3 ko_RectParam 15 ko_MathPointParam 14");
  auto expected_model = parse_pairs(
      "o3d_unknown 0 o3d_planeXOY 1 o3d_planeXOZ 2 o3d_planeYOZ 3 o3d_pointCS 4 o3d_sketch 5 o3d_face 6 o3d_edge 7 "
      "o3d_vertex 8 o3d_axis2Planes 9 o3d_axis2Points 10 o3d_axisConeFace 11 o3d_axisEdge 12 o3d_axisOperation 13 "
      "o3d_planeOffset 14 o3d_planeAngle 15 o3d_baseExtrusion 24 o3d_bossExtrusion 25 o3d_cutExtrusion 26 "
      "o3d_baseRotated 27 o3d_bossRotated 28 o3d_cutRotated 29 o3d_baseLoft 30 o3d_bossLoft 31 o3d_cutLoft 32 "
      "o3d_chamfer 33 o3d_fillet 34 o3d_meshCopy 35 o3d_circularCopy 36 o3d_shellOperation 43 o3d_ribOperation 44 "
      "o3d_mirrorOperation 48 o3d_mirrorAllOperation 49 o3d_cutByPlane 50 o3d_holeOperation 52 "
      "o3d_cylindricSpiral 56 o3d_thread 58 o3d_planeMiddle 66 o3d_aggregate 69 o3d_axisOX 71 o3d_axisOY 72 "
      "o3d_axisOZ 73 pTop_Part -1 pNew_Part 0 dtNormal 0 dtReverse 1 dtBoth 2 dtMiddlePlane 3 etBlind 0 "
      "etThroughAll 1 etUpToVertex 2 etUpToSurface 3 mc_Coincidence 0 mc_Parallel 1 mc_Perpendicular 2 "
      "mc_Tangency 3 mc_Concentric 4 mc_Distance 5 mc_Angle 6 mc_InPlace 7 mc_Symmetric 11 format_SAT 1 "
      "format_XT 2 format_STEP 3 format_IGES 4 format_VRML 5 format_STL 6 format_C3D 7 format_STEP_AP203 203 "
      "format_STEP_AP214 214 format_STEP_AP242 242 ksVPFront 1 ksVPRear 2 ksVPUp 3 ksVPDown 4 ksVPLeft 5 "
      "ksVPRight 6 ksVPIsometric 7 ksVPDimetric 8");
  // The maps are held by reference, which is sound because they outlive the table within the test.
  struct Set {
    const char* file;
    const std::map<std::string, long>& found;
    const std::map<std::string, long>& expected;
    const char* foreign;  // a name of the other set
  } sets[] = {{"constants.py", general, expected_general, "o3d_sketch"},
              {"constants3d.py", model, expected_model, "ksDocumentPart"}};
  for (const auto& s : sets) {
    for (const auto& [name, value] : s.expected) {
      auto it = s.found.find(name);
      // The check is fatal because the next line dereferences the iterator. Names beyond the
      // expected ones are accepted, apart from the foreign one.
      ASSERT_NE(it, s.found.end()) << s.file << " lacks " << name;
      EXPECT_EQ(it->second, value) << s.file << " " << name;
    }
    EXPECT_EQ(s.found.count(s.foreign), 0u) << s.file;
  }
  // Names the modelling tools read without a default exist in the host's modules.
  for (const char* name : {"o3d_incline", "o3d_cutEvolution", "o3d_conicSpiral", "o3d_spline", "o3d_polyline"})
    EXPECT_EQ(model.count(name), 1u) << name;
  EXPECT_EQ(general.count("ko_EllipseParam"), 1u);
}

}  // namespace
}  // namespace hostsim_test
