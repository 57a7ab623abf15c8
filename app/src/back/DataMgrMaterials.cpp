// The resin table. The names are English source texts that the print
// settings translate in the context "material"; 1018 and 3018 are one resin
// sold under two ids, so they carry one name.
#include "back/DataMgr.h"

#include <QtGlobal>

#include <iterator>

namespace {

// Keeps the table as plain constant data, since QT_TRANSLATE_NOOP only marks a text for extraction
// and yields the literal unchanged. The QString objects are made later, in initMaterialDLP.
struct MaterialSpec {
    // The key that the slice solutions refer to. It must be unique, because materialDLP stops at
    // the first match. Every model has a solution for -2, the custom material, so that row has to
    // stay; dropping any id a solution still uses makes findSolutionDLP throw when it reaches that
    // solution.
    int id;
    // Also the lookup key for the translation, so rewording it loses the existing translations
    // until they are updated. Names need not be unique: a search by name cannot tell 1018 from
    // 3018, while a search by id can.
    const char* name;
};

// clang-format off
const MaterialSpec materialSpecs[] = {
    {1001, QT_TRANSLATE_NOOP("material", "Standard Grey")},
    {1002, QT_TRANSLATE_NOOP("material", "Standard White")},
    {1011, QT_TRANSLATE_NOOP("material", "Standard Beige")},
    {1017, QT_TRANSLATE_NOOP("material", "Dental Model Sand")},
    {1018, QT_TRANSLATE_NOOP("material", "Dental Model Ivory")},
    {1019, QT_TRANSLATE_NOOP("material", "Tough Grey")},
    {1005, QT_TRANSLATE_NOOP("material", "Standard Black")},
    {1006, QT_TRANSLATE_NOOP("material", "Standard Clear")},
    {1007, QT_TRANSLATE_NOOP("material", "Standard Red")},
    {1008, QT_TRANSLATE_NOOP("material", "Standard Blue")},
    {1009, QT_TRANSLATE_NOOP("material", "Standard Green")},
    {1015, QT_TRANSLATE_NOOP("material", "Standard Yellow")},
    {1012, QT_TRANSLATE_NOOP("material", "Water Washable Grey")},
    {1013, QT_TRANSLATE_NOOP("material", "Water Washable White")},
    {1014, QT_TRANSLATE_NOOP("material", "Water Washable Black")},
    {1020, QT_TRANSLATE_NOOP("material", "Water Washable Clear")},
    {1021, QT_TRANSLATE_NOOP("material", "Plant Based Grey")},
    {1022, QT_TRANSLATE_NOOP("material", "Plant Based White")},
    {2001, QT_TRANSLATE_NOOP("material", "Castable Wax Green")},
    {1023, QT_TRANSLATE_NOOP("material", "Flexible Black")},
    {1024, QT_TRANSLATE_NOOP("material", "Flexible Clear")},
    {1025, QT_TRANSLATE_NOOP("material", "High Temperature Amber")},
    {1026, QT_TRANSLATE_NOOP("material", "High Detail Grey")},
    {1027, QT_TRANSLATE_NOOP("material", "ABS-Like Grey")},
    {1028, QT_TRANSLATE_NOOP("material", "ABS-Like White")},
    {1029, QT_TRANSLATE_NOOP("material", "ABS-Like Black")},
    {1030, QT_TRANSLATE_NOOP("material", "Low Odour Grey")},
    {1031, QT_TRANSLATE_NOOP("material", "Low Odour White")},
    {1032, QT_TRANSLATE_NOOP("material", "Rapid Grey")},
    {1033, QT_TRANSLATE_NOOP("material", "Rapid Beige")},
    {1034, QT_TRANSLATE_NOOP("material", "Impact Grey")},
    {1035, QT_TRANSLATE_NOOP("material", "Impact White")},
    {1036, QT_TRANSLATE_NOOP("material", "Castable Purple")},
    {3002, QT_TRANSLATE_NOOP("material", "Dental Model Grey")},
    {3003, QT_TRANSLATE_NOOP("material", "Dental Model Beige")},
    {3004, QT_TRANSLATE_NOOP("material", "Dental Model Peach")},
    {3005, QT_TRANSLATE_NOOP("material", "Dental Die Grey")},
    {3006, QT_TRANSLATE_NOOP("material", "Dental Die Beige")},
    {3007, QT_TRANSLATE_NOOP("material", "Dental Gingiva Pink")},
    {3008, QT_TRANSLATE_NOOP("material", "Dental Splint Clear")},
    {3009, QT_TRANSLATE_NOOP("material", "Dental Tray Blue")},
    {3016, QT_TRANSLATE_NOOP("material", "Dental Castable Red")},
    {3017, QT_TRANSLATE_NOOP("material", "Dental Model White")},
    {3018, QT_TRANSLATE_NOOP("material", "Dental Model Ivory")},
    {3019, QT_TRANSLATE_NOOP("material", "Dental Guide Clear")},
    {3020, QT_TRANSLATE_NOOP("material", "Dental Aligner Grey")},
    {3021, QT_TRANSLATE_NOOP("material", "Dental Model Khaki")},
    {3022, QT_TRANSLATE_NOOP("material", "Dental Model Stone")},
    {3023, QT_TRANSLATE_NOOP("material", "Dental Model Apricot")},
    {3024, QT_TRANSLATE_NOOP("material", "Dental Model Cream")},
    {3025, QT_TRANSLATE_NOOP("material", "Dental Precision Grey")},
    {3026, QT_TRANSLATE_NOOP("material", "Dental Die Precision Beige")},
    {3027, QT_TRANSLATE_NOOP("material", "Dental Temporary A2")},
    {3028, QT_TRANSLATE_NOOP("material", "Dental Temporary A3")},
    {3029, QT_TRANSLATE_NOOP("material", "Dental Orthodontic Grey")},
    {3030, QT_TRANSLATE_NOOP("material", "Dental Rapid Grey")},
    {-2, QT_TRANSLATE_NOOP("material", "[Custom Material]")},
};
// clang-format on

} // namespace

// Copies the rows in the order written, which is the order materials() shows to callers. That
// order is deliberate data and not sorted by id, for example 1019 comes before 1005, so a binary
// search by id would not work on it.
void DataMgr::initMaterialDLP()
{
    // The count comes from the array itself, so a new row needs no other change here. Reserving
    // first avoids moving the rows while the table grows.
    m_materials.reserve(int(std::size(materialSpecs)));
    // The names are read as Latin-1, one byte per character. A name with characters outside that
    // set would come out garbled, so keep the table to plain ASCII.
    for (const MaterialSpec& m : materialSpecs)
        m_materials.append(DatMaterial{m.id, QString::fromLatin1(m.name)});
}
