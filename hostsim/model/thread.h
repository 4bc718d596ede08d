// SPDX-License-Identifier: MIT
// Cosmetic threads (o3d_thread): the host's thread designation on one cylindrical face of the body, an
// outer thread on a shaft or an inner one in a hole. A thread is metadata, not geometry: it passes the
// body on unchanged and only stands in the history (and the model tree) with its nominal diameter,
// pitch, length and face. It is rebuilt like any feature, so it is refused once an earlier change takes
// its face away or makes it something other than a cylinder.
//
// Nominal diameter: with `auto_diameter` (the definition's autoDefinDr) the host works it out from the
// face, as measured on the body the thread stands on: a shaft's diameter is the thread's own; a bore is
// taken for the tap drill of the metric size whose pitch is the definition's (tapped_nominal_diameter),
// so a 6.8 mm bore with pitch 1 carries an M8 thread, while a bore that fits no size keeps its own
// diameter. Otherwise the definition's own `dr`.
// Length: the whole face with `all_length`, else `length` (kept as given; a cosmetic thread is not
// measured against its face).
#pragma once

#include <optional>

#include "model/feature.h"

namespace hostsim::model {

// The nominal diameter of the thread tapped in a bore of diameter `bore` with `pitch`: the ISO 261 size
// (3 to 30 mm, first and second choice) with that coarse or fine pitch nearest bore + 1.0825 pitch,
// when it lies within 0.3 mm of it; else `bore` itself.
double tapped_nominal_diameter(double bore, double pitch);

class Thread : public Feature {
 public:
  Thread() : Feature(FeatureKind::Thread) {}
  int type_code() const override;
  const char* title() const override { return "Условное изображение резьбы"; }
  std::vector<int64_t> face_refs() const override;
  std::vector<double> lengths() const override;
  // errc::kObjectNotFound without a face; errc::kNoBaseBody without a body; errc::kBadFace for a face
  // the body lacks or one that is not a cylinder; errc::kBadNumber for a pitch not above 0, a length
  // not above 0 when the thread does not run the whole face, or a set nominal diameter not above 0.
  geometry::Outcome<Built> build(const BuildContext& ctx) const override;
  void write_definition(nlohmann::ordered_json& out) const override;
  static std::unique_ptr<Thread> read(const nlohmann::ordered_json& definition);

  // The nominal diameter this definition stands for on the body `ctx` gives: the face's diameter with
  // `auto_diameter`, else `diameter`; nullopt when the face is missing or not a cylinder.
  std::optional<double> nominal_diameter(const BuildContext& ctx) const;

  std::optional<int64_t> face;
  bool all_length = true;
  bool auto_diameter = true;
  double diameter = 0.0;  // dr as set; read only without auto_diameter
  double pitch = 0.0;     // p
  double length = 0.0;    // read only without all_length
};

}  // namespace hostsim::model
