// SPDX-License-Identifier: MIT
// The Russian warnings of the world-space builders (see world_messages.h).
#include "partwright/world/world_messages.h"

#include "common/pyfmt.h"

namespace orvela::partwright {

// The text carries the total number of bodies after the build, not the number added: going from 1
// to 2 prints 2.
std::string detached_boss_warning(const std::string& name, int64_t bodies_after) {
  return "ВНИМАНИЕ: элемент '" + name + "' НЕ КАСАЕТСЯ основного тела (число отдельных тел выросло до " +
         std::to_string(bodies_after) +
         ") — он висит отдельно в воздухе! Проверьте координаты или пристыкуйте его через place_box_relative / "
         "place_cylinder_relative.";
}

// The volume change is printed as given, without rounding, so a tiny or negative difference stays
// visible.
std::string sunk_boss_warning(const std::string& name, double volume_delta) {
  return "ВНИМАНИЕ: добавленный элемент '" + name +
         "' ПОЛНОСТЬЮ УТОНУЛ внутри уже существующего тела (объём не вырос, dV=" + py_float_repr(volume_delta) +
         " мм³)! Например, если вы строите скруглённое ушко на торце плиты, укажите `align_x='min'` (или "
         "`'max'`/`align_y='min'`/`'max'`), чтобы центр цилиндра встал на КРАЙ плиты, а не в её середину!";
}

// The order of b matters, since each axis takes two neighbours, low then high. For {0, 10, 0, 5,
// 0, 2} the text reads X=[0.0..10.0], Y=[0.0..5.0], Z=[0.0..2.0]. No check of the volume is made
// here; the caller decides when the warning applies.
std::string missed_cut_warning(const std::string& name, const std::array<double, 6>& b, double volume_after) {
  auto r = [](double v) { return py_float_repr(v); };
  return "ВНИМАНИЕ: вырез '" + name + "' в области X=[" + r(b[0]) + ".." + r(b[1]) + "], Y=[" + r(b[2]) + ".." +
         r(b[3]) + "], Z=[" + r(b[4]) + ".." + r(b[5]) + "] НЕ ЗАДЕЛ материал (объём модели остался " +
         r(volume_after) +
         " мм³)! Скорее всего вы попали внутрь уже вырезанной пустоты (например, перепутаны оси `dx` и `dy` для "
         "поперечного паза) или вышли за габариты детали. НЕ повторяйте те же координаты — удалите этот пустой "
         "вырез, проверьте `list_feature_layout` и поменяйте ось/координаты!";
}

}  // namespace orvela::partwright
