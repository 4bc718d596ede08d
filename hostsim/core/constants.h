// SPDX-License-Identifier: MIT
// Every named code of the host's automation (document types, message modes, 3D object and feature
// types, directions, end types, mate kinds, export formats, view projections) in one table per set.
// The tables give the C++ names the host's behaviour is written with (k2d::ksDocumentPart,
// k3d::pTop_Part) and the constant modules written into the installation (constants.py for the 2D and
// general set, constants3d.py for the 3D set), so what the host does and what it publishes never drift.
#pragma once

#include <string>
#include <vector>

// X(name, value, description): the 2D and general set.
#define HOSTSIM_CONSTANTS_2D(X)                                                   \
  X(ksDocumentUnknown, 0, "Неизвестный тип документа")                            \
  X(ksDocumentDrawing, 1, "Чертёж (.cdw)")                                        \
  X(ksDocumentFragment, 2, "Фрагмент (.frw)")                                     \
  X(ksDocumentSpecification, 3, "Спецификация (.spw)")                            \
  X(ksDocumentPart, 4, "Деталь (.m3d)")                                           \
  X(ksDocumentAssembly, 5, "Сборка (.a3d)")                                       \
  X(ksDocumentTextual, 6, "Текстовый документ (.kdw)")                            \
  X(ksHideMessageYes, 1, "Не показывать сообщения, принимать ответ «Да»")         \
  X(ksHideMessageNo, 2, "Не показывать сообщения, принимать ответ «Нет»")         \
  X(ksShowMessage, 0, "Показывать сообщения")                                     \
  X(ksRasterFormatBMP, 0, "Растровый формат BMP")                                 \
  X(ksRasterFormatPNG, 3, "Растровый формат PNG")                                 \
  X(ko_RectParam, 15, "Структура параметров прямоугольника")                      \
  X(ko_MathPointParam, 14, "Структура параметров математической точки")           \
  X(ko_LineSegParam, 11, "Структура параметров отрезка")                          \
  X(ko_ArcByAngleParam, 12, "Структура параметров дуги по центру и углам")        \
  X(ko_CircleParam, 20, "Структура параметров окружности")                        \
  X(ko_EllipseParam, 22, "Структура параметров эллипса")                          \
  X(ko_BezierPointParam, 32, "Структура параметров точки кривой Безье")                \
  X(ko_RegularPolygonParam, 49, "Структура параметров правильного многоугольника")     \
  X(ko_NurbsPointParam, 58, "Структура параметров точки NURBS-кривой")                 \
  X(LINESEG_OBJ, 1, "Тип 2D-объекта: отрезок")                                          \
  X(CIRCLE_OBJ, 2, "Тип 2D-объекта: окружность")                                        \
  X(ARC_OBJ, 3, "Тип 2D-объекта: дуга")                                                 \
  X(BEZIER_OBJ, 8, "Тип 2D-объекта: кривая Безье")                                      \
  X(ELLIPSE_OBJ, 28, "Тип 2D-объекта: эллипс")                                          \
  X(NURBS_OBJ, 31, "Тип 2D-объекта: NURBS-кривая")                                      \
  X(RECTANGLE_OBJ, 35, "Тип 2D-объекта: прямоугольник")                                 \
  X(REGULARPOLYGON_OBJ, 36, "Тип 2D-объекта: правильный многоугольник")

// X(name, value, description): the 3D set.
#define HOSTSIM_CONSTANTS_3D(X)                                                   \
  X(o3d_unknown, 0, "Неизвестный объект")                                         \
  X(o3d_planeXOY, 1, "Плоскость XOY")                                             \
  X(o3d_planeXOZ, 2, "Плоскость XOZ")                                             \
  X(o3d_planeYOZ, 3, "Плоскость YOZ")                                             \
  X(o3d_pointCS, 4, "Начало системы координат")                                   \
  X(o3d_sketch, 5, "Эскиз")                                                       \
  X(o3d_face, 6, "Грань")                                                         \
  X(o3d_edge, 7, "Ребро")                                                         \
  X(o3d_vertex, 8, "Вершина")                                                     \
  X(o3d_axis2Planes, 9, "Ось на пересечении двух плоскостей")                     \
  X(o3d_axis2Points, 10, "Ось через две вершины")                                 \
  X(o3d_axisConeFace, 11, "Ось конической или цилиндрической грани")              \
  X(o3d_axisEdge, 12, "Ось через ребро")                                          \
  X(o3d_axisOperation, 13, "Ось операции")                                        \
  X(o3d_planeOffset, 14, "Смещённая плоскость")                                   \
  X(o3d_planeAngle, 15, "Плоскость под углом")                                    \
  X(o3d_baseExtrusion, 24, "Базовая операция выдавливания")                       \
  X(o3d_bossExtrusion, 25, "Приклеивание выдавливанием")                          \
  X(o3d_cutExtrusion, 26, "Вырезание выдавливанием")                              \
  X(o3d_baseRotated, 27, "Базовая операция вращения")                             \
  X(o3d_bossRotated, 28, "Приклеивание вращением")                                \
  X(o3d_cutRotated, 29, "Вырезание вращением")                                    \
  X(o3d_baseLoft, 30, "Базовая операция по сечениям")                             \
  X(o3d_bossLoft, 31, "Приклеивание по сечениям")                                 \
  X(o3d_cutLoft, 32, "Вырезание по сечениям")                                     \
  X(o3d_chamfer, 33, "Фаска")                                                     \
  X(o3d_fillet, 34, "Скругление")                                                 \
  X(o3d_meshCopy, 35, "Массив по сетке")                                          \
  X(o3d_circularCopy, 36, "Массив по концентрической сетке")                      \
  X(o3d_incline, 37, "Уклон")                                                     \
  X(o3d_shellOperation, 43, "Оболочка")                                           \
  X(o3d_ribOperation, 44, "Ребро жёсткости")                                      \
  X(o3d_baseEvolution, 45, "Базовая кинематическая операция")                     \
  X(o3d_bossEvolution, 46, "Приклеивание кинематическое")                         \
  X(o3d_cutEvolution, 47, "Вырезание кинематическое")                             \
  X(o3d_mirrorOperation, 48, "Зеркальный массив операций")                        \
  X(o3d_mirrorAllOperation, 49, "Зеркально отразить тело")                        \
  X(o3d_cutByPlane, 50, "Сечение плоскостью")                                     \
  X(o3d_holeOperation, 52, "Отверстие")                                           \
  X(o3d_cylindricSpiral, 56, "Цилиндрическая спираль")                            \
  X(o3d_conicSpiral, 57, "Коническая спираль")                                    \
  X(o3d_thread, 58, "Условное изображение резьбы")                                \
  X(o3d_polyline, 59, "Пространственная ломаная")                                 \
  X(o3d_spline, 60, "Пространственный сплайн")                                    \
  X(o3d_planeMiddle, 66, "Средняя плоскость")                                     \
  X(o3d_aggregate, 69, "Составной объект")                                        \
  X(o3d_axisOX, 71, "Ось OX")                                                     \
  X(o3d_axisOY, 72, "Ось OY")                                                     \
  X(o3d_axisOZ, 73, "Ось OZ")                                                     \
  X(pTop_Part, -1, "Главный компонент документа")                                 \
  X(pNew_Part, 0, "Новый компонент сборки")                                       \
  X(dtNormal, 0, "Прямое направление")                                            \
  X(dtReverse, 1, "Обратное направление")                                         \
  X(dtBoth, 2, "Два направления")                                                 \
  X(dtMiddlePlane, 3, "Средняя плоскость")                                        \
  X(etBlind, 0, "На расстояние")                                                  \
  X(etThroughAll, 1, "Через всё")                                                 \
  X(etUpToVertex, 2, "До вершины")                                                \
  X(etUpToSurface, 3, "До поверхности")                                           \
  X(mc_Coincidence, 0, "Совпадение")                                              \
  X(mc_Parallel, 1, "Параллельность")                                             \
  X(mc_Perpendicular, 2, "Перпендикулярность")                                    \
  X(mc_Tangency, 3, "Касание")                                                    \
  X(mc_Concentric, 4, "Соосность")                                                \
  X(mc_Distance, 5, "На расстоянии")                                              \
  X(mc_Angle, 6, "Под углом")                                                     \
  X(mc_InPlace, 7, "На месте")                                                    \
  X(mc_Symmetric, 11, "Симметрия")                                                \
  X(format_SAT, 1, "Формат ACIS SAT")                                             \
  X(format_XT, 2, "Формат Parasolid X_T")                                         \
  X(format_STEP, 3, "Формат STEP")                                                \
  X(format_IGES, 4, "Формат IGES")                                                \
  X(format_VRML, 5, "Формат VRML")                                                \
  X(format_STL, 6, "Формат STL")                                                  \
  X(format_C3D, 7, "Формат C3D")                                                  \
  X(format_STEP_AP203, 203, "Формат STEP AP203")                                  \
  X(format_STEP_AP214, 214, "Формат STEP AP214")                                  \
  X(format_STEP_AP242, 242, "Формат STEP AP242")                                  \
  X(ksVPFront, 1, "Вид спереди")                                                  \
  X(ksVPRear, 2, "Вид сзади")                                                     \
  X(ksVPUp, 3, "Вид сверху")                                                      \
  X(ksVPDown, 4, "Вид снизу")                                                     \
  X(ksVPLeft, 5, "Вид слева")                                                     \
  X(ksVPRight, 6, "Вид справа")                                                   \
  X(ksVPIsometric, 7, "Изометрия")                                                \
  X(ksVPDimetric, 8, "Диметрия")                                                  \
  X(ksVPSZAxonometric, 1, "Схема проекций: аксонометрия")

namespace hostsim {

// Turns a table row into a typed compile-time constant: `X(ksDocumentPart, 4, ...)` becomes
// `inline constexpr int ksDocumentPart = 4;`. `inline` lets many source files include this header
// without duplicate definitions, and `constexpr` lets the names serve as case labels. The
// description is dropped here; it reaches the run-time rows through a second row macro in
// constants.cpp. That is why the two table macros stay defined after this header while this helper
// is undefined again. A row added to a table therefore appears as a C++ name, a `Constant` and a
// Python line without further edits.
#define HOSTSIM_CONSTANT_DECL(name, value, doc) inline constexpr int name = value;
namespace k2d {
// The rows carry no separators of their own; the semicolon comes from the row macro here, and the
// comma from the one in constants.cpp. All names of the set share this one scope, so a name
// entered twice stops the build. Values may repeat, because the set holds several unrelated
// groups: ksDocumentDrawing, ksHideMessageYes and LINESEG_OBJ are all 1, while ksShowMessage and
// ksRasterFormatBMP are both 0. A number can be traced back to a name only when its group is
// known, and since all are plain `int`, the compiler does not notice a constant taken from the
// wrong group.
HOSTSIM_CONSTANTS_2D(HOSTSIM_CONSTANT_DECL)
}
namespace k3d {
// Codes in this set are not a dense range. The o3d_ values jump from 37 (o3d_incline) to 43
// (o3d_shellOperation), so 40 lies between two valid codes and names nothing; a check against the
// lowest and highest value would accept it. pTop_Part is -1, so the codes need a signed type, and
// -1 cannot double as a "no value" marker where a part code is expected. Zero is shared by
// o3d_unknown, pNew_Part, dtNormal, etBlind and mc_Coincidence, and does not mean "unknown" in
// every group. Rows are grouped by topic, not sorted by value, so a binary search over them would
// fail.
HOSTSIM_CONSTANTS_3D(HOSTSIM_CONSTANT_DECL)
}
#undef HOSTSIM_CONSTANT_DECL

// One table row at run time. It is an aggregate filled by position, as in `Constant{#name, value,
// doc}`, so the members must stay in the order of the table's columns. Swapping `name` and `doc`
// would still compile, since both are `const char*`, and would put descriptions where identifiers
// belong. The struct owns no memory: in the tables both pointers refer to string literals, which
// last as long as the program, so rows can be copied freely. A row built from a temporary string
// would be left with a dangling pointer.
struct Constant {
  // Spelled exactly as the C++ constant, since it is made from the same token: the row o3d_face
  // gives "o3d_face". It also becomes an attribute name in the Python module, so a new name must
  // be valid there too; `pass` or `None` would be accepted by C++ but break the generated class.
  const char* name;
  // Comes from the same table entry as the C++ constant, so the two are equal. It is printed in
  // decimal with its sign, giving `pTop_Part = -1`. The brace initialisation of the rows rejects a
  // constant that does not fit an `int` when compiling. It is not a unique key within a set.
  int value;
  // Printed after `# ` up to the end of the Python line, without escaping. Quotes and further `#`
  // signs do no harm there, but a line break would end the comment and leave the rest to be parsed
  // as code. The bytes are written as they stand under a utf-8 coding line, so the literals have
  // to be compiled as UTF-8.
  const char* doc;
};

// Selects the table and, for the Python module, the heading that goes with it. Both functions
// below compare with General2D and treat any other value as the 3D set. A third enumerator would
// therefore compile and quietly yield the 3D rows under the 3D heading until both functions are
// extended. The enum is scoped, so a plain integer code cannot be passed as a set by mistake.
enum class ConstantSetKind { General2D, Model3D };

// The constants of one set in table order.
const std::vector<Constant>& constants(ConstantSetKind set);

// Python source of the set's module: a class `constants` with one `name = value  # description` line
// per constant, as the host's own constant modules are written.
std::string constants_module_source(ConstantSetKind set);

}  // namespace hostsim
