#include "commands/support_summary.h"

#include <algorithm>
#include <cctype>

#include "brand/app_version.h"
#include "keys/key_text.h"

namespace qv {
namespace {

bool key_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Every occurrence of `what`, letter case aside (Windows paths ignore it).
void replace_all_ignoring_case(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  std::size_t at = 0;
  while (at + what.size() <= text.size()) {
    const bool same = std::equal(what.begin(), what.end(), text.begin() + static_cast<long>(at),
                                 [](char a, char b) { return lower(a) == lower(b); });
    if (same) {
      text.replace(at, what.size(), with);
      at += with.size();
    } else {
      ++at;
    }
  }
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Texts shaped like a key: "sk-" and at least eight key characters.
void mask_key_shapes(std::string& text) {
  std::size_t at = 0;
  while ((at = text.find("sk-", at)) != std::string::npos) {
    if (at > 0 && key_char(text[at - 1])) {
      at += 3;
      continue;
    }
    std::size_t end = at + 3;
    while (end < text.size() && key_char(text[end])) ++end;
    if (end - at - 3 >= 8) {
      const std::string masked = mask_key(text.substr(at, end - at));
      text.replace(at, end - at, masked);
      at += masked.size();
    } else {
      at = end;
    }
  }
}

bool separator(char c) {
  return c == '\\' || c == '/';
}

// The name as a whole path component, wherever it is left.
void replace_name_in_paths(std::string& text, std::string_view name) {
  if (name.size() < 2) return;
  std::size_t at = 0;
  while (at + name.size() <= text.size()) {
    const bool same = std::equal(name.begin(), name.end(), text.begin() + static_cast<long>(at),
                                 [](char a, char b) { return lower(a) == lower(b); });
    const std::size_t end = at + name.size();
    if (same && at > 0 && separator(text[at - 1]) &&
        (end == text.size() || !key_char(text[end]) || separator(text[end]))) {
      text.replace(at, name.size(), "<usuário>");
      at += std::string_view("<usuário>").size();
    } else {
      ++at;
    }
  }
}

std::string yes_no(bool value) {
  return value ? "sim" : "não";
}

std::string install_text(const std::string& install) {
  if (install == "installed") return "instalado";
  if (install == "not_installed") return "não instalado";
  return "não foi possível verificar (" + install + ")";
}

std::string configuration_text(const std::string& configuration) {
  if (configuration == "none") return "sem configuração de gateway";
  if (configuration == "other") return "configurado para outro endereço";
  if (configuration == "vantrel") return "configurado com a Quorvane";
  if (configuration == "vantrel_other_key") return "configurado com a Quorvane, outra chave";
  if (configuration == "vantrel_incomplete") return "configuração da Quorvane incompleta";
  return configuration;
}

std::vector<std::string> tool_lines(const ToolSummary& tool) {
  std::string head = tool.name + ": " + install_text(tool.install);
  if (tool.version) head += ", versão " + *tool.version;
  if (tool.configuration) head += "; " + configuration_text(*tool.configuration);
  std::vector<std::string> lines{head};
  if (tool.command_on_path) {
    std::string line = "  Comando no Path: " + yes_no(*tool.command_on_path);
    if (!*tool.command_on_path && tool.command_found_at) {
      line += " (encontrado em " + *tool.command_found_at + ")";
    }
    lines.push_back(line);
  }
  if (tool.packaged) {
    lines.push_back(std::string("  Instalação: ") +
                    (*tool.packaged ? "pacote MSIX" : "executável, sem pacote"));
  }
  if (tool.configuration_folder) {
    lines.push_back("  Configuração lida de: " + *tool.configuration_folder);
  }
  if (tool.restart_waiting) lines.push_back("  Mudança salva, esperando o aplicativo reabrir");
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The first line of a failure, cut to a chat message's size.
std::string first_line(const std::string& text, std::size_t limit) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > limit) {
    line.resize(limit);
    // Never half a UTF-8 character.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
      line.pop_back();
    }
    if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
    line += "…";
  }
  return line;
}

}  // namespace

std::string scrub_support_text(std::string text, const SupportScrub& scrub) {
  for (const auto& secret : scrub.secrets) {
    if (secret.size() >= 8) replace_all(text, secret, mask_key(secret));
  }
  mask_key_shapes(text);
  for (const auto& [folder, variable] : scrub.folders) {
    replace_all_ignoring_case(text, folder, variable);
  }
  replace_name_in_paths(text, scrub.user_name);
  return text;
}

Json SupportSummary::to_json() const {
  return Json{{"text", text}, {"brief", brief}};
}

SupportSummary compose_support_summary(const SupportFacts& facts, const SupportScrub& scrub) {
  std::vector<std::string> lines{
      std::string(kAppName) + ' ' + facts.app_version + " — informações para o suporte",
      "Windows: " + facts.windows,
      "Chave: " + (facts.masked_key ? *facts.masked_key + " (guardada neste computador)"
                                    : std::string("nenhuma chave guardada")),
  };
  std::vector<std::string> brief{lines};
  for (const auto& tool : facts.tools) {
    const auto described = tool_lines(tool);
    lines.insert(lines.end(), described.begin(), described.end());
    brief.push_back(described.front());
  }
  lines.push_back("Git for Windows: " + facts.git);
  if (facts.last_failure) {
    lines.push_back("Última falha: " + *facts.last_failure);
    brief.push_back("Última falha: " + first_line(*facts.last_failure, 300));
  } else {
    lines.push_back("Última falha: nenhuma nesta sessão");
  }
  if (facts.log_path) {
    lines.push_back("Últimas linhas do registro " + *facts.log_path + ":");
    for (const auto& line : facts.log_lines) lines.push_back("  " + line);
  }
  return SupportSummary{.text = scrub_support_text(joined(lines), scrub),
                        .brief = scrub_support_text(joined(brief), scrub)};
}

}  // namespace qv
