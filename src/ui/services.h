#pragma once

#include <QString>

#include "ui/observable.h"

namespace tovio {

class Api;
class ChatScope;
class ChatService;
class DataProtection;
class Prefs;
class Session;

enum class ThemeMode { dark, light };

// The objects the root shares with every screen for the life of the process. Screens look them
// up here; the root (or a test) fills them in before any screen is built.
struct AppServices {
    Api* api = nullptr;
    Session* session = nullptr;
    ChatService* service = nullptr;
    ChatScope* scope = nullptr;
    Observable<ThemeMode>* themeMode = nullptr;
    Prefs* prefs = nullptr;
    DataProtection* protection = nullptr;
    QString profileDir;  // where the preference store and the device keys live
};

AppServices& services();

}  // namespace tovio
