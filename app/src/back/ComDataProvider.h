#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

// What the printer listing, the firmware driver and the printer connections
// need of the built-in printer model table and of the program's folders. The settings code
// installs the program's own at start; until then no printer model is known
// and there is no log folder.
class ComDataProvider {
public:
    virtual ~ComDataProvider() = default;

    // USB product ids of the built-in printer models, in table order.
    virtual std::vector<int> usbProductIds() const = 0;
    // The program's temporary folder, the log folder of every printer
    // connection the program makes; empty when there is none.
    virtual QString tempDir() const = 0;
    // The id of the model whose full name is exactly these bytes (the text a
    // printer reports as its machine type); -1 when none is.
    virtual int machineId(const std::string& machineType) const = 0;

    // The installed provider; never null.
    static std::shared_ptr<const ComDataProvider> current();
    // Null installs the empty one again.
    static void install(std::shared_ptr<const ComDataProvider> provider);
};
