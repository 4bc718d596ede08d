// SPDX-License-Identifier: MIT
// The content of an assembly document besides its own top part: the components, each a part (or
// assembly) read from a file and placed in the assembly, and the mates between faces and planes of
// the components.
//
// Placement. A component keeps the orientation of its file and is placed by its origin alone, so a
// component's faces and planes in the assembly are its own moved by that origin. The mate solver is
// therefore linear: every mate that positions (coincidence, distance, concentric, tangency) gives
// equations n·(t2 − t1) = d on the origins of the two components, and the mates that only orient
// (parallel, perpendicular, angle) must hold already, since no component turns.
//
// Accept and refuse rules of add_mate() (the same on every call, nothing changes on a refusal):
//   1. The entities must be a plane (base plane, construction plane, planar face) or a cylindrical
//      face of a component or of the top part; the pair must fit the kind:
//        coincidence  plane-plane                      concentric   cylinder-cylinder
//        distance     plane-plane, plane-cylinder      tangency     plane-cylinder
//        parallel, perpendicular, angle                any pair of planes and cylinders
//      (a cylinder counts by its axis); any other pair is errc::kBadFace.
//   2. Orientation, for the pairs whose directions must be parallel (coincidence, distance between
//      planes, concentric, parallel): alignment -1 needs the two normals (axes) opposite, 1 the same,
//      0 takes whichever holds; for a plane-cylinder distance or tangency -1 puts the axis behind the
//      plane's normal, 1 in front, 0 on the side where it is now. An orientation that does not hold
//      now cannot be reached and refuses the mate (errc::kInvalidOperation with the reason).
//   3. Position: the equations of the new mate and of every earlier mate of the components it moves
//      are solved together for the free components linked to the new mate through mates (fixed
//      components and the top part never move); each moves the least distance that satisfies them.
//      An equation that repeats earlier ones consistently is accepted; one that contradicts them
//      (or moves nothing while not holding) refuses the mate.
//   4. A mate whose face is gone (its linked part changed) stays listed and is left out of solving.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/frame.h"
#include "geometry/measure.h"
#include "geometry/placed.h"

namespace hostsim::model {

class Document;

// What a mate refers to in one component: a base plane, a construction plane (a feature) or a face.
struct MateEntity {
  enum class Kind { BasePlane, Plane, Face };
  Kind kind = Kind::BasePlane;
  int base = 0;     // BasePlane: geometry::BasePlaneKind
  int64_t id = 0;   // Plane: the feature id; Face: the face id
};

struct MateEnd {
  int component = -1;  // -1: the assembly's own top part
  MateEntity entity;
};

struct Mate {
  int code = 0;        // mc_Coincidence ... mc_Tangency
  MateEnd first, second;
  int direction = 0;   // the alignment code it was accepted with
  double value = 0.0;  // mm, or degrees for an angle
  int side = 1;        // distance and tangency: the side (+1, -1) the value was taken on
};

struct FileStamp {
  int64_t mtime_ns = 0;
  int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

struct Component {
  std::string file;    // absolute path of the file it was inserted from
  bool linked = true;  // read from the file at open and rebuild; else its history is kept here
  bool fixed = false;
  bool missing = false;  // the linked file could not be read: listed, with no body
  FileStamp stamp;       // of the file as last read
  std::shared_ptr<Document> doc;  // the part as read, its placement the component's origin
};

// A plane or a cylinder's axis in the assembly.
struct MateSurface {
  enum class Kind { Plane, Cylinder };
  Kind kind = Kind::Plane;
  geometry::Vec3 point;
  geometry::Vec3 dir;  // a plane's normal, a cylinder's axis
  double radius = 0.0;
};

class AssemblyModel {
 public:
  std::vector<Component>& components() { return components_; }
  const std::vector<Component>& components() const { return components_; }
  std::vector<Mate>& mates() { return mates_; }
  const std::vector<Mate>& mates() const { return mates_; }

  // The component whose document is `doc`: its index, -1 for `top` (the assembly's own document),
  // nullopt for neither.
  std::optional<int> index_of(const Document* doc, const Document* top) const;

  // Adds `m` when the rules above accept it, moving free components to satisfy it: 0, else the host
  // error code with the reason in `why` (the model is then as it was).
  int add_mate(Mate m, Document& top, std::string& why);

  // Brings the free components linked through mates to those of `changed` (component indices) back
  // to their mates, leaving every other component where it is. False, with nothing moved, when their
  // mates contradict each other (as they may after a linked part changed).
  bool resolve(const std::vector<int>& changed, Document& top);

  // A component placed by hand (SetPlacement): the next rebuild brings it back to its mates.
  void mark_moved(int component) { moved_.push_back(component); }
  std::vector<int> take_moved() { return std::exchange(moved_, {}); }

  // The plane or cylinder axis `end` refers to, in the assembly; nullopt when it is gone or is
  // neither.
  std::optional<MateSurface> surface(const MateEnd& end, Document& top) const;

  // What a rebuild knows of the linked files without looking at them: the first `watched` components
  // have their files watched for changes (`unwatched`: one of them could not be, so every rebuild looks
  // at them all), and the watcher's counters as the last rebuild saw them.
  struct LinkWatch {
    size_t watched = 0;
    bool unwatched = false;
    uint64_t changes = 0, losses = 0;
  };
  LinkWatch& link_watch() { return link_watch_; }

 private:
  bool solve(const std::vector<int>& seeds, Document& top, std::string& why);
  // The mates of each component (indices into mates_, ascending), brought up to date with mates_, so
  // that a solve reads only the mates of the components it moves.
  const std::vector<std::vector<size_t>>& mates_by_component();

  std::vector<Component> components_;
  std::vector<Mate> mates_;
  std::vector<int> moved_;
  LinkWatch link_watch_;
  std::vector<std::vector<size_t>> by_component_;
  size_t indexed_ = 0;  // how many of mates_ by_component_ holds (mates are added at the end only)
};

// The box of everything the 3D document `doc` shows, in its own coordinates: its part's body and, for an
// assembly, every component's box moved by its placement; nullopt when there is nothing.
std::optional<geometry::Box> document_box(Document& doc);

// What the 3D document `doc` shows as bodies, in its own coordinates: its part's body and, for an
// assembly, every component's bodies (through its sub-assemblies) at their placements, each with its
// own part's density. Components stored in the assembly count as linked ones do; a linked component
// whose file could not be read has no body and is named in `missing` instead («name» and its file).
struct PlacedContent {
  std::vector<geometry::PlacedBody> bodies;
  std::vector<std::string> missing;
};
PlacedContent placed_content(Document& doc);

// The stamp of the file at `path` now (size -1 when there is none).
FileStamp file_stamp(const std::string& path);

// `face` moved by `by`: a face of a component read in the assembly.
geometry::FaceInfo placed_face(geometry::FaceInfo face, geometry::Vec3 by);

}  // namespace hostsim::model
