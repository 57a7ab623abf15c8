/*
 * Holds the one installed provider behind a mutex and hands out shared copies, so a caller's
 * provider outlives a later install.
 */
#include "back/ComDataProvider.h"

#include "back/ComDataTable.h"

#include <mutex>

namespace {

std::mutex providerMutex;

// Call with providerMutex held.
std::shared_ptr<const ComDataProvider>& slot()
{
    static std::shared_ptr<const ComDataProvider> installed;
    return installed;
}

std::shared_ptr<const ComDataProvider> emptyProvider()
{
    // A table without rows: every machine type gives -1.
    static const std::shared_ptr<const ComDataProvider> empty = std::make_shared<ComDataTable>();
    return empty;
}

} // namespace

std::shared_ptr<const ComDataProvider> ComDataProvider::current()
{
    std::lock_guard<std::mutex> lock(providerMutex);
    return slot() ? slot() : emptyProvider();
}

void ComDataProvider::install(std::shared_ptr<const ComDataProvider> provider)
{
    std::lock_guard<std::mutex> lock(providerMutex);
    slot() = std::move(provider);
}
