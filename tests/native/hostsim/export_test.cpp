// SPDX-License-Identifier: MIT
// Export of a part to exchange files: each writable format lands at exactly the path asked, STEP and
// IGES read back with OpenCASCADE's own readers to the same solid, STL carries the part's bounds, and
// the formats without an open writer are refused through the error state, leaving no file.
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

constexpr int kStep = 3, kAp203 = 203, kAp214 = 214, kIges = 4, kVrml = 5, kStl = 6, kC3d = 7, kXt = 2;

class ExportTest : public PartTest {
 protected:
  void SetUp() override {
    PartTest::SetUp();
    // A 100 x 60 x 20 block with its corner at (10, 5, 0), then a 20 x 20 x 30 boss on its top corner.
    uint64_t s = rect_sketch(10, 5, 100, 60);
    ASSERT_TRUE(extrude(o3d::baseExtrusion, s, {dtNormal, Side{20}}));
    uint64_t top = offset_plane(base(o3d::planeXOY), 20, true);
    uint64_t boss = sketch(top, [&](uint64_t d) { rect(d, 10, 5, 20, 20); });
    ASSERT_TRUE(extrude(o3d::bossExtrusion, boss, {dtNormal, Side{30}}));
  }
  static constexpr double kVolume = 100.0 * 60 * 20 + 20.0 * 20 * 30;

  // SaveAsToAdditionFormat with parameters prepared as a client does: Init(), format, formatBinary.
  Value save(const std::string& path, int format, bool binary = true) {
    uint64_t p = client_->invoke_object(doc5_, "AdditionFormatParam");
    client_->invoke(p, "Init");
    client_->put(p, "format", format);
    client_->put(p, "formatBinary", binary);
    return client_->invoke(doc5_, "SaveAsToAdditionFormat", {path, obj(p)});
  }
  std::string file(const std::string& name) { return work_dir_ + "/" + name; }
};

double volume_of(const TopoDS_Shape& s) {
  GProp_GProps g;
  BRepGProp::VolumeProperties(s, g);
  return std::fabs(g.Mass());
}

int solids_of(const TopoDS_Shape& s) {
  int n = 0;
  for (TopExp_Explorer e(s, TopAbs_SOLID); e.More(); e.Next()) ++n;
  return n;
}

TEST_F(ExportTest, StepSchemasAndIgesReadBackToTheSameSolid) {
  struct Case {
    int format;
    const char* name;
    const char* schema;  // what the file's header names, "" for IGES
  } cases[] = {{kStep, "part.step", "AUTOMOTIVE_DESIGN"},
               {kAp203, "part203.stp", "CONFIG_CONTROL_DESIGN"},
               {kAp214, "part214.stl", "AUTOMOTIVE_DESIGN"},  // the extension does not choose the format
               {kIges, "part.igs", ""}};
  for (const auto& c : cases) {
    std::string path = file(c.name);
    ASSERT_EQ(save(path, c.format), Value(true)) << c.name;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << c.name;
    TopoDS_Shape shape;
    if (*c.schema) {
      std::ifstream in(path);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(text.find(c.schema), std::string::npos) << c.name;
      STEPControl_Reader r;
      ASSERT_EQ(r.ReadFile(path.c_str()), IFSelect_RetDone) << c.name;
      r.TransferRoots();
      shape = r.OneShape();
    } else {
      IGESControl_Reader r;
      ASSERT_EQ(r.ReadFile(path.c_str()), IFSelect_RetDone) << c.name;
      r.TransferRoots();
      shape = r.OneShape();
    }
    EXPECT_EQ(solids_of(shape), 1) << c.name;
    EXPECT_NEAR(volume_of(shape), kVolume, 1e-3 * kVolume) << c.name;
  }
}

TEST_F(ExportTest, StlAndVrmlCarryTheFacetsOfThePart) {
  std::string stl = file("part.stl");
  ASSERT_EQ(save(stl, kStl, true), Value(true));
  std::ifstream in(stl, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(data.size(), 84u);
  uint32_t n = 0;
  std::memcpy(&n, data.data() + 80, 4);
  ASSERT_EQ(data.size(), 84u + 50u * n) << "a binary STL of " << n << " triangles";
  EXPECT_GE(n, 12u + 8u);
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (uint32_t t = 0; t < n; ++t)
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) {
        float f;
        std::memcpy(&f, data.data() + 84 + 50 * t + 12 + 12 * v + 4 * k, 4);
        lo[k] = std::min(lo[k], double(f)), hi[k] = std::max(hi[k], double(f));
      }
  double want_lo[3] = {10, 5, 0}, want_hi[3] = {110, 65, 50};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(lo[k], want_lo[k], 1e-4) << "axis " << k;
    EXPECT_NEAR(hi[k], want_hi[k], 1e-4) << "axis " << k;
  }

  std::string ascii = file("part_text.stl");
  ASSERT_EQ(save(ascii, kStl, false), Value(true));
  std::ifstream t(ascii);
  std::string head(5, '\0');
  t.read(head.data(), 5);
  EXPECT_EQ(head, "solid") << "formatBinary false writes the text form";

  std::string wrl = file("part.vrml");
  ASSERT_EQ(save(wrl, kVrml), Value(true));
  std::ifstream w(wrl);
  std::string line;
  std::getline(w, line);
  EXPECT_EQ(line.rfind("#VRML V2.0", 0), 0u) << line;
}

TEST_F(ExportTest, FormatsWithoutAWriterAreRefusedWithTheirReason) {
  take_errors();
  struct Case {
    int format;
    const char* name;
    const char* text;
  } cases[] = {
      {kC3d, "part.c3d", "Экспорт в формат C3D недоступен: в этой установке нет модуля записи формата."},
      {kXt, "part.x_t", "Экспорт в формат Parasolid X_T недоступен: в этой установке нет модуля записи формата."},
      {99, "part.xyz", "Неизвестный формат экспорта 99."},
      {0, "part.none", "Неизвестный формат экспорта 0."},  // Init() alone chooses no format
  };
  for (const auto& c : cases) {
    std::string path = file(c.name);
    EXPECT_EQ(save(path, c.format), Value(false)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    Errors e = take_errors();
    EXPECT_EQ(e.api7, 1007) << c.name;
    EXPECT_EQ(e.api5, 1007) << c.name;
    EXPECT_EQ(e.description, c.text) << c.name;
  }
  // A folder that does not exist cannot take the file.
  EXPECT_EQ(save(file("missing/part.step"), kStep), Value(false));
  Errors e = take_errors();
  EXPECT_EQ(e.api7, 1008);
  EXPECT_EQ(e.description, "Не удалось записать файл экспорта.");
  // Nor can a path that is a folder, which stays as it was.
  std::filesystem::create_directories(file("folder.stl"));
  EXPECT_EQ(save(file("folder.stl"), kStl), Value(false));
  EXPECT_TRUE(std::filesystem::is_directory(file("folder.stl")));
  EXPECT_EQ(take_errors().api7, 1008);
}

}  // namespace
}  // namespace hostsim_test
