#pragma once

#include "back/ComDataProvider.h"

#include <QString>

#include <vector>

// A provider whose printer models and folder are given in code. A row's name
// is the model's full name, the machine type its printers report.
class ComDataTable : public ComDataProvider {
public:
    struct Row {
        int machineId;
        QString name;
        int usbPid;
    };

    // Appends a model at the end of the table.
    void addModel(int machineId, const QString& name, int usbPid);
    void setTempDir(const QString& dir);
    const std::vector<Row>& rows() const { return models; }

    std::vector<int> usbProductIds() const override;
    QString tempDir() const override;
    int machineId(const std::string& machineType) const override;

private:
    std::vector<Row> models;
    QString temp;
};
