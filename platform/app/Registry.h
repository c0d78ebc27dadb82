// Registry.h - the registry stand-in: keys and values in INI files.
//
// The tools keep a few settings under registry-like key paths
// ("\Software\Zorbels\Explorer\Recent"). Here each root (current user,
// local machine) is one INI file, "<root>.ini", in the registry folder: the
// folder named by the environment variable ZORBELS_REGISTRY_DIR, else
// "Zorbels/registry" in the user's configuration folder. A key path becomes
// an INI group ("Software/Zorbels/Explorer/Recent"); value names keep their
// spelling. Tests point ZORBELS_REGISTRY_DIR at a temporary folder, so
// nothing is written to $HOME.
//
// Values are typed as the registry types them: ReadInteger raises for a
// value that is missing or does not hold an integer (the registry's
// "Invalid data type"), ReadString answers "" for a missing value.
//
// One TRegistry object opens one key at a time; writes reach the file when
// the key is closed (CloseKey, or the destructor, which never throws).
// GUI thread only, like the tools that use it.
#pragma once

#include "Exceptions.h"

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

Z_EXCEPTION_CLASS(ERegistryException, Exception);

inline constexpr char RSF_REG_INVALIDTYPE[] = "Invalid data type for '%1'";
inline constexpr char RSF_REG_SETDATAFAILED[] = "Failed to set data for '%1'";
inline constexpr char RSF_REG_CREATEKEYFAILED[] = "Failed to create key %1";
inline constexpr char RS_REG_NOKEY[] = "No registry key is open";

// Environment variable that redirects the registry folder.
inline constexpr char REGISTRY_DIR_ENV[] = "ZORBELS_REGISTRY_DIR";

// ClassesRoot holds the registrations of automation classes and type
// libraries (platform/com).
enum class TRegistryRoot { CurrentUser, LocalMachine, ClassesRoot };

// The folder holding the INI files (not created here).
QString RegistryFolder();
// The INI file of Root in RegistryFolder().
QString RegistryRootFile(TRegistryRoot Root);

class TRegistry {
public:
    explicit TRegistry(TRegistryRoot Root = TRegistryRoot::CurrentUser);
    // Closes the key; a write error is logged, never thrown.
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Opens Key (leading "\" optional, "\" separated). A key that has no
    // values yet exists only when CanCreate is set (it is then created);
    // answers whether the key is open. Closes a key opened before.
    bool OpenKey(const QString& Key, bool CanCreate);
    // Writes pending values to the file and closes the key. Raises
    // ERegistryException "Failed to set data for '%1'" (the key) when the
    // file cannot be written; the key is closed anyway.
    void CloseKey();
    bool KeyOpen() const { return FSettings != nullptr; }

    bool ValueExists(const QString& Name) const;
    // The names of the key's values.
    QStringList ValueNames() const;
    // The integer value Name; ERegistryException "Invalid data type for
    // '%1'" when it is missing or not a decimal integer.
    qint32 ReadInteger(const QString& Name) const;
    // The string value Name; "" when missing.
    QString ReadString(const QString& Name) const;
    void WriteInteger(const QString& Name, qint32 Value);
    void WriteString(const QString& Name, const QString& Value);
    // Removes Key with its values and subkeys (a key opened here is closed
    // first). Raises ERegistryException "Failed to set data for '%1'" when
    // the file cannot be written.
    void DeleteKey(const QString& Key);

private:
    QSettings& Settings() const;  // RS_REG_NOKEY when no key is open

    TRegistryRoot FRoot;
    QString FKey;
    std::unique_ptr<QSettings> FSettings;
};
