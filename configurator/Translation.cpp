/*
 * Holds every interface text in a fixed table with one English, Portuguese and Spanish string per
 * TText id, plus one process-wide language kept in an atomic. The user's locale is read from
 * LC_ALL, LC_MESSAGES and LANG, cut down to the "pt-BR" form and mapped to a language by its
 * prefix. Text(id) reads the current language on every call, so any call made after SetLanguage
 * returns the new language's string.
 */
#include "configurator/Translation.h"

#include <atomic>
#include <cstdlib>

namespace dossiva::configurator {
namespace {

// One table row. The strings are literals with static storage, so the pointers that Text hands out
// stay valid for the whole run.
struct TEntry {
  TText id;
  const char* english;
  const char* portuguese;
  const char* spanish;
};

// Text scans this table in order and stops at the first matching id. The order of rows does not
// matter, and an id with no row gives "".
constexpr TEntry kTexts[] = {
    {TText::MainCaption, "Dossiva - Configurator", "Dossiva - Configurador", "Dossiva - Configurador"},
    {TText::MainServices, "Services", "Serviços", "Servicios"},
    {TText::MainDatabase, "Database", "Banco de dados", "Base de datos"},
    {TText::ServiceStopped, "Service stopped", "Serviço parado", "Servicio detenido"},
    {TText::ServiceStarting, "Starting service", "Iniciando serviço", "Iniciando servicio"},
    {TText::ServiceStopping, "Stopping service", "Parando serviço", "Parando servicio"},
    {TText::ServiceRunning, "Service running", "Serviço em execução", "Servicio en ejecución"},
    {TText::ServiceNotInstalled, "Service not installed", "Serviço não instalado", "Servicio no instalado"},
    {TText::ColumnService, "Service", "Serviço", "Servicio"},
    {TText::ColumnStatus, "Status", "Status", "Estado"},
    {TText::ColumnBinaryPath, "Binary path", "Caminho", "Camino"},
    {TText::ButtonStart, "Start", "Iniciar", "Iniciar"},
    {TText::ButtonStop, "Stop", "Parar", "Detener"},
    {TText::ButtonInstall, "Install", "Instalar", "Instalar"},
    {TText::ButtonUninstall, "Uninstall", "Desinstalar", "Desinstalar"},
    {TText::ServicesNoServiceManager,
     "systemd is not running on this machine: the services cannot be shown or controlled.",
     "O systemd não está em execução nesta máquina: os serviços não podem ser exibidos nem controlados.",
     "systemd no se está ejecutando en este equipo: los servicios no se pueden mostrar ni controlar."},
    {TText::ServicesNoRights,
     "The configurator was started without root rights: the services are shown but cannot be installed, "
     "started, stopped or uninstalled.",
     "O configurador foi iniciado sem direitos de root: os serviços são exibidos, mas não podem ser "
     "instalados, iniciados, parados nem desinstalados.",
     "El configurador se inició sin derechos de root: los servicios se muestran, pero no se pueden instalar, "
     "iniciar, detener ni desinstalar."},
    {TText::DatabaseHeader, "Create new database instance", "Criar nova instância do banco de dados",
     "Crear nueva instancia de base de datos"},
    {TText::DatabaseSubHeader,
     "Use this program to create a new database. See the user manual for more information.",
     "Utilize este programa para criar um novo banco de dados. Consulte o manual do usuário para mais "
     "informações.",
     "Utilice este programa para crear una nueva base de datos. Consulte el manual del usuario para "
     "obtener más información."},
    {TText::DatabaseStart, "Start", "Iniciar", "Iniciar"},
    {TText::DatabaseCreated, "Database created successfuly.", "Banco de dados criado com sucesso.",
     "Base de datos creada exitosamente."},
    {TText::DatabaseError, "Error creating the database. Exit code:",
     "Erro ao criar o banco de dados. Exit code:", "Error al crear la base de datos. Exit code:"},
    {TText::DatabaseUnknownError, "Unknown error", "Erro desconhecido", "Error desconocido"},
};

// Atomic, so one thread can set the language while another reads it without a data race.
std::atomic<TLanguage> gLanguage{TLanguage::English};

}  // namespace

std::string LocaleNameFromPosix(std::string_view posixLocale) {
  // find_first_of gives npos when neither '.' nor '@' is present, and substr(0, npos) then keeps
  // the whole text. For example, "es_ES@euro" ends at 5 and becomes "es-ES", and "C" stays "C".
  const auto end = posixLocale.find_first_of(".@");
  std::string name(posixLocale.substr(0, end));
  for (auto& c : name)
    if (c == '_') c = '-';
  return name;
}

std::string UserLocaleName(const std::function<const char*(const char*)>& getEnv) {
  // The first variable that is set and not empty wins, so an empty LC_ALL falls through to
  // LC_MESSAGES and then to LANG.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getEnv(variable);
    if (value && *value) return LocaleNameFromPosix(value);
  }
  // "unknown" starts with neither "pt-" nor "es-", so it selects English.
  return "unknown";
}

std::string UserLocaleName() {
  // Reads the process environment; the overload that takes getEnv lets a caller supply variables
  // without touching it.
  return UserLocaleName([](const char* name) { return std::getenv(name); });
}

TLanguage LanguageForLocaleName(std::string_view localeName) {
  // The hyphen is required. LANG=pt becomes "pt" and selects English, while "pt_PT" becomes
  // "pt-PT" and selects Portuguese. A name such as "PT-BR" also selects English, because the match
  // is case-sensitive.
  if (localeName.starts_with("pt-")) return TLanguage::Portuguese;
  if (localeName.starts_with("es-")) return TLanguage::Spanish;
  return TLanguage::English;
}

void SetLanguage(TLanguage language) { gLanguage.store(language); }

TLanguage CurrentLanguage() { return gLanguage.load(); }

const char* Text(TText id, TLanguage language) {
  for (const auto& e : kTexts) {
    if (e.id != id) continue;
    switch (language) {
      case TLanguage::Portuguese: return e.portuguese;
      case TLanguage::Spanish: return e.spanish;
      // English breaks out of the switch to the return below. So does any value outside the three
      // named languages, which therefore also gets English.
      case TLanguage::English: break;
    }
    return e.english;
  }
  // An id with no row yields an empty string, never a null pointer.
  return "";
}

const char* Text(TText id) { return Text(id, CurrentLanguage()); }

}  // namespace dossiva::configurator
