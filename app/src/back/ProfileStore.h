#pragma once

#include "back/ProfileFiles.h"

#include <QMap>
#include <QString>

#include <map>

// The two maps of a profile manager, both by printer model and then by
// profile name: the profiles' records and the files they are kept in.
template <class Record>
class ProfileStore {
public:
    using Map = QMap<QString, Record>;

    // A model without profiles gets an empty map, which stays.
    Map& profiles(int machineId) { return m_records[machineId]; }

    Record* find(int machineId, const QString& name)
    {
        const auto m = m_records.find(machineId);
        if (m == m_records.end())
            return nullptr;
        const auto r = m->second.find(name);
        return r == m->second.end() ? nullptr : &r.value();
    }

    void store(int machineId, const QString& name, const Record& record) { m_records[machineId][name] = record; }

    // "" for a profile without a file.
    QString path(int machineId, const QString& name) const
    {
        const auto m = m_paths.find(machineId);
        return m == m_paths.end() ? QString() : m->second.value(name);
    }

    void setPath(int machineId, const QString& name, const QString& path) { m_paths[machineId][name] = path; }

    // The file for a profile that has none: the rule's, unless another
    // profile keeps that file or it exists.
    QString newPath(const QString& rulePath, const QString& ext) const
    {
        return ProfileFiles::freePath(rulePath, ext, [this](const QString& p) { return taken(p); });
    }

    // Deletes the profile's file, then forgets the profile; false, with the
    // profile kept, when the file stays.
    bool remove(int machineId, const QString& name)
    {
        const QString file = path(machineId, name);
        if (!file.isEmpty() && !ProfileFiles::removeFile(file))
            return false;
        if (auto p = m_paths.find(machineId); p != m_paths.end())
            p->second.remove(name);
        if (auto r = m_records.find(machineId); r != m_records.end())
            r->second.remove(name);
        return true;
    }

private:
    bool taken(const QString& file) const
    {
        for (const auto& m : m_paths)
            for (const QString& p : m.second)
                if (p == file)
                    return true;
        return false;
    }

    std::map<int, QMap<QString, QString>> m_paths;
    std::map<int, Map> m_records;
};
