/*
 * Keeps the models in the order they were added and searches them linearly; nothing here locks, so
 * fill the table before threads share it.
 */
#include "back/ComDataTable.h"

void ComDataTable::addModel(int machineId, const QString& name, int usbPid)
{
    models.push_back(Row{machineId, name, usbPid});
}

void ComDataTable::setTempDir(const QString& dir) { temp = dir; }

std::vector<int> ComDataTable::usbProductIds() const
{
    std::vector<int> ids;
    ids.reserve(models.size());
    for (const Row& r : models)
        ids.push_back(r.usbPid);
    return ids;
}

QString ComDataTable::tempDir() const { return temp; }

int ComDataTable::machineId(const std::string& machineType) const
{
    const QByteArray reported = QByteArray::fromStdString(machineType);
    // Bytes are compared exactly, case included; of two equal names the earlier row wins.
    for (const Row& r : models)
        if (r.name.toUtf8() == reported)
            return r.machineId;
    return -1;
}
