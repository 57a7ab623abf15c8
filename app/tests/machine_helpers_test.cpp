#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include "graph/TimeParam.h"

#include "QtPrinters.h"
#include "TestApp.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(MachineHelpers, PictureByProductId)
{
    struct Case {
        int pid;
        const char* picture;
    } cases[] = {
        {269, ":/mac-palvane-8.9"}, {271, ":/mac-palvane-6k-xl"}, {274, ":/mac-palvane-6k"},
        {278, ":/mac-r338-4k"},     {279, ":/mac-r516-4k"},
        // Brisko and Brisko S, a number no model has, none at all.
        {258, ":/mac-brisko"},      {272, ":/mac-brisko"},        {270, ":/mac-brisko"},
        {0, ":/mac-brisko"},        {-1, ":/mac-brisko"},
    };
    testApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(Utils::machineIcon(c.pid), QString(c.picture));
        EXPECT_FALSE(QPixmap(Utils::machineIcon(c.pid)).isNull());
    }
}

TEST(MachineHelpers, PictureByModelIdIsThatOfItsProductId)
{
    const QVector<DatMachine>& rows = Singleton<DataMgr>::instance()->machines();
    ASSERT_EQ(rows.size(), 7);
    for (const DatMachine& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Utils::machineIcon(row.id), Utils::machineIcon(row.pid));
    }
    EXPECT_EQ(Utils::machineIcon(MachinePalvane89), QString(":/mac-palvane-8.9"));
    EXPECT_EQ(Utils::machineIcon(MachineBrisko), QString(":/mac-brisko"));
}

// A printer row asks with a printer's cached model id before its identity is
// known (0), or for an unknown type (-1): no throw out of a GUI slot, the
// picture of an unknown printer.
TEST(MachineHelpers, PictureOfAModelIdTheTableLacksIsTheDefault)
{
    for (int id : {0, -1, 13, 17, 269}) {
        SCOPED_TRACE(id);
        QString picture;
        EXPECT_NO_THROW(picture = Utils::machineIcon(DMachineId(id)));
        EXPECT_EQ(picture, QString(":/mac-brisko"));
    }
}

TEST(MachineHelpers, PrinterTypeOfAModel)
{
    struct Case {
        int id;
        graph::PrinterType type;
    } cases[] = {
        {12, graph::PRINTER_TYPE_2}, {13, graph::PRINTER_TYPE_0}, {14, graph::PRINTER_TYPE_3},
        {15, graph::PRINTER_TYPE_4}, {16, graph::PRINTER_TYPE_1}, {17, graph::PRINTER_TYPE_0},
        {18, graph::PRINTER_TYPE_6}, {19, graph::PRINTER_TYPE_7}, {4, graph::PRINTER_TYPE_0},
        {11, graph::PRINTER_TYPE_0}, {20, graph::PRINTER_TYPE_0}, {0, graph::PRINTER_TYPE_0},
        {-1, graph::PRINTER_TYPE_0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Utils::graphPrinterType(DMachineId(c.id)), c.type);
    }
}

} // namespace
