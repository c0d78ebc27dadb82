// Registry.cpp - the registry stand-in over QSettings INI files.
#include "Registry.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

// ~TRegistry logs here the close errors it swallows.
Q_LOGGING_CATEGORY(lcZorbelsRegistry, "zorbels.registry")

namespace {

// CurrentUser, and any value not listed, falls through to the current user's file.
QString RootFileName(TRegistryRoot Root) {
    switch (Root) {
    case TRegistryRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE.ini");
    case TRegistryRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT.ini");
    case TRegistryRoot::CurrentUser: break;
    }
    return QStringLiteral("HKEY_CURRENT_USER.ini");
}

// "\Software\Zorbels" -> "Software/Zorbels" (empty parts dropped).
QString GroupOf(const QString& Key) {
    // Accepts both separators and collapses repeated ones: "\\Software\\\\Zorbels\\" gives
    // "Software/Zorbels", and a Key made only of separators gives "", the file's top level.
    return QString(Key).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

}  // namespace

QString RegistryFolder() {
    const QString Env = qEnvironmentVariable(REGISTRY_DIR_ENV);
    // An empty variable counts as unset.
    if (!Env.isEmpty()) return Env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Zorbels/registry");
}

QString RegistryRootFile(TRegistryRoot Root) {
    return RegistryFolder() + QLatin1Char('/') + RootFileName(Root);
}

TRegistry::TRegistry(TRegistryRoot Root) : FRoot(Root) {}

TRegistry::~TRegistry() {
    try {
        // Only Exception is caught: that covers the ERegistryException CloseKey raises when the
        // sync fails.
        CloseKey();
    } catch (const Exception& E) {
        qCWarning(lcZorbelsRegistry).noquote() << E.Message();
    }
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate) {
    // Any key that is already open is closed first, so its writes reach the file even when this
    // open fails; if that close throws, OpenKey throws too and opens nothing.
    CloseKey();
    const QString Folder = RegistryFolder();
    const QString Group = GroupOf(Key);
    // Kept local until the key is accepted, so an open that answers false or throws leaves no key
    // open.
    auto S = std::make_unique<QSettings>(RegistryRootFile(FRoot), QSettings::IniFormat);
    S->beginGroup(Group);
    // An INI file keeps no empty groups, so a key exists only when it holds at least one value or
    // subgroup.
    const bool Exists = !S->childKeys().isEmpty() || !S->childGroups().isEmpty();
    if (!Exists && !CanCreate) return false;
    // Creating makes only the folder; the group appears in the file once a value is written and
    // synced.
    if (!Exists && !QDir().mkpath(Folder))
        throw ERegistryException(QString::fromLatin1(RSF_REG_CREATEKEYFAILED).arg(Key));
    FKey = Key;
    FSettings = std::move(S);
    return true;
}

void TRegistry::CloseKey() {
    if (!FSettings) return;
    // FSettings is emptied before the sync, so the key counts as closed even when the throw below
    // follows.
    std::unique_ptr<QSettings> S = std::move(FSettings);
    S->endGroup();
    S->sync();
    if (S->status() != QSettings::NoError)
        throw ERegistryException(QString::fromLatin1(RSF_REG_SETDATAFAILED).arg(FKey));
}

QSettings& TRegistry::Settings() const {
    // Every value accessor goes through this check.
    if (!FSettings) throw ERegistryException(QString::fromLatin1(RS_REG_NOKEY));
    return *FSettings;
}

bool TRegistry::ValueExists(const QString& Name) const { return Settings().contains(Name); }

QStringList TRegistry::ValueNames() const { return Settings().childKeys(); }

qint32 TRegistry::ReadInteger(const QString& Name) const {
    const QVariant V = Settings().value(Name);
    bool Ok = false;
    const QString Text = V.toString();
    // Strictly a decimal integer: no blanks, no hex, no fraction.
    const qint32 Value = Text.trimmed() == Text ? Text.toInt(&Ok, 10) : 0;
    // A missing value gives an invalid QVariant, whose text is "", and that fails toInt as well.
    if (!V.isValid() || !Ok) throw ERegistryException(QString::fromLatin1(RSF_REG_INVALIDTYPE).arg(Name));
    return Value;
}

QString TRegistry::ReadString(const QString& Name) const { return Settings().value(Name).toString(); }

// The value is held in QSettings until it is synced, at the latest when CloseKey runs.
void TRegistry::WriteInteger(const QString& Name, qint32 Value) { Settings().setValue(Name, Value); }

void TRegistry::WriteString(const QString& Name, const QString& Value) { Settings().setValue(Name, Value); }

void TRegistry::DeleteKey(const QString& Key) {
    // Any key this object has open is closed first, so its pending writes reach the file before
    // the removal, and no key stays open here afterwards.
    CloseKey();
    QSettings S(RegistryRootFile(FRoot), QSettings::IniFormat);
    // Removes the group together with its subgroups; a Key that maps to "" removes every entry in
    // the root's file.
    S.remove(GroupOf(Key));
    S.sync();
    if (S.status() != QSettings::NoError)
        throw ERegistryException(QString::fromLatin1(RSF_REG_SETDATAFAILED).arg(Key));
}
