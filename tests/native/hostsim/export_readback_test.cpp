// SPDX-License-Identifier: MIT
// Exchange files read back as another program reads them: the STEP file through OpenCASCADE's STEP
// reader and the binary STL's facets give the solid the host reports for its part, the same volume
// (mass properties) and the same box (GetGabarit). The part has only plane faces, so its facets enclose
// exactly its volume.
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "part_fixture.h"

namespace hostsim_test {
namespace {

constexpr int kStep = 3, kStl = 6;

class ExportReadBackTest : public PartTest {
 protected:
  void SetUp() override {
    PartTest::SetUp();
    // A 90 x 50 x 12 plate from (-30, -20, 0), a 20 x 50 x 40 wall on its end at the largest X, and a
    // 30 x 10 slot cut through the plate, so no axis looks like another.
    ASSERT_TRUE(extrude(o3d::baseExtrusion, rect_sketch(-30, -20, 90, 50), {dtNormal, Side{12}}));
    uint64_t top = offset_plane(base(o3d::planeXOY), 12, true);
    ASSERT_TRUE(extrude(o3d::bossExtrusion, sketch(top, [&](uint64_t d) { rect(d, 40, -20, 20, 50); }),
                        {dtNormal, Side{40}}));
    ASSERT_TRUE(extrude(o3d::cutExtrusion, sketch(top, [&](uint64_t d) { rect(d, -20, -5, 30, 10); }),
                        {dtBoth, Side{1, etThroughAll}, Side{1, etThroughAll}}));
  }

  std::string save(const std::string& name, int format) {
    std::string path = work_dir_ + "/" + name;
    uint64_t p = client_->invoke_object(doc5_, "AdditionFormatParam");
    client_->invoke(p, "Init");
    client_->put(p, "format", format);
    client_->put(p, "formatBinary", true);
    EXPECT_EQ(client_->invoke(doc5_, "SaveAsToAdditionFormat", {path, obj(p)}), Value(true)) << name;
    return path;
  }

  // The host's box as {x0, y0, z0, x1, y1, z1}.
  std::array<double, 6> host_box() {
    std::vector<double> b = box();  // [ok, x1, y1, z1, x2, y2, z2]
    return {b.at(1), b.at(2), b.at(3), b.at(4), b.at(5), b.at(6)};
  }

  void expect_same(const std::array<double, 6>& read, double read_volume, double volume_tolerance, const char* what) {
    const auto want = host_box();
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(read[k], want[k], 1e-4) << what << " box value " << k;
    const double v = volume();
    EXPECT_NEAR(read_volume, v, volume_tolerance * v) << what;
  }
};

TEST_F(ExportReadBackTest, StepGivesTheHostsVolumeAndBox) {
  const double expected = 90.0 * 50 * 12 + 20.0 * 50 * 40 - 30.0 * 10 * 12;
  ASSERT_NEAR(volume(), expected, 1e-6 * expected);
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(save("part.step", kStep).c_str()), IFSelect_RetDone);
  reader.TransferRoots();
  TopoDS_Shape shape = reader.OneShape();
  GProp_GProps g;
  BRepGProp::VolumeProperties(shape, g);
  Bnd_Box b;
  BRepBndLib::AddOptimal(shape, b, false, false);
  double x0, y0, z0, x1, y1, z1;
  b.Get(x0, y0, z0, x1, y1, z1);
  expect_same({x0, y0, z0, x1, y1, z1}, std::fabs(g.Mass()), 1e-6, "STEP");
}

TEST_F(ExportReadBackTest, StlGivesTheHostsVolumeAndBox) {
  std::ifstream in(save("part.stl", kStl), std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(data.size(), 84u);
  uint32_t n = 0;
  std::memcpy(&n, data.data() + 80, 4);
  ASSERT_EQ(data.size(), 84u + 50u * n);
  std::array<double, 6> box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  // The volume the closed facets enclose: the sum of the signed tetrahedra they span with the origin.
  double volume6 = 0;
  for (uint32_t t = 0; t < n; ++t) {
    double p[3][3];
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) {
        float f;
        std::memcpy(&f, data.data() + 84 + 50 * t + 12 + 12 * v + 4 * k, 4);
        p[v][k] = f;
        box[k] = std::min(box[k], p[v][k]), box[k + 3] = std::max(box[k + 3], p[v][k]);
      }
    volume6 += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
  }
  // Single-precision corners: a few parts in ten million of the volume.
  expect_same(box, std::fabs(volume6) / 6, 1e-5, "STL");
}

}  // namespace
}  // namespace hostsim_test
