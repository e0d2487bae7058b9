#include "lib/base/UTraducao.h"

#include <string_view>
#include <unordered_map>

namespace sentrova::base {
namespace {

// Built-in texts (Portuguese, Brazil).
const std::unordered_map<std::string_view, std::string_view>& BuiltInTexts() {
  static const std::unordered_map<std::string_view, std::string_view> texts = {
      {"IDS_0000", "Preto"},
      // Durations, booleans and rates.
      {"IDS_11000", "%d Hora(s), %d Minuto(s) e %d Segundo(s)"},
      {"IDS_11001", "%s Dia(s) e %s Hora(s)"},
      {"IDS_11002", "Sim"},
      {"IDS_11003", "Não"},
      {"IDS_11004", "bits/s"},
      {"IDS_11005", "kbits/s"},
      {"IDS_11006", "mbits/s"},
      {"IDS_11007", "gbits/s"},
      {"IDS_11027", "Ativo"},
      {"IDS_11028", "Inativo"},
      {"IDS_11029", "%d Hora(s)"},
      {"IDS_11030", "%d Minuto(s)"},
      {"IDS_11031", "%d Segundo(s)"},
      {"IDS_11032", "bytes/s"},
      {"IDS_11033", "KB/s"},
      {"IDS_11034", "MB/s"},
      {"IDS_11035", "GB/s"},
      // Audit event captions.
      {"IDS_70002", "Adicionou"},
      {"IDS_70003", "Conectou"},
      {"IDS_70004", "Desconectou"},
      {"IDS_70005", "Bloqueou"},
      {"IDS_70006", "Desbloqueou"},
      {"IDS_70007", "Resetou"},
      {"IDS_70008", "Modificou"},
      {"IDS_70009", "Apagou"},
      {"IDS_70010", "Criou"},
      {"IDS_70011", "Ativou"},
      {"IDS_70012", "Desativou"},
      {"IDS_70013", "Iniciou"},
      {"IDS_70014", "Concedeu direito"},
      {"IDS_70015", "Negou direito"},
      {"IDS_70016", "Visualizou"},
      {"IDS_70017", "Login"},
      {"IDS_70054", "Erro"},
      {"IDS_70055", "Iniciou o controle"},
      {"IDS_70061", "Logout"},
      {"IDS_70062", "Terminou"},
      {"IDS_301001", "dias"},
  };
  return texts;
}

}  // namespace

std::string TranslateText(std::string_view textId) {
  const auto& texts = BuiltInTexts();
  const auto it = texts.find(textId);
  return std::string(it == texts.end() ? textId : it->second);
}

}  // namespace sentrova::base
