// The texts of what comes after the configuration: the project folder Claude Code opens in, what
// it asks the first time, the desktop app's restart that waits, Git for Windows and the support
// summary. One entry per key with its three languages, like the native side's texts.

/** @type {Readonly<Record<string, Readonly<{ 'pt-BR': string, en: string, es: string }>>>} */
export const WORKING_TEXTS = Object.freeze({
  'working.folder.title': { 'pt-BR': 'Pasta do projeto', en: 'Project folder', es: 'Carpeta del proyecto' },
  'working.folder.uses': {
    'pt-BR': 'Abrir inicia o {tool} em {folder}.',
    en: 'Open starts {tool} in {folder}.',
    es: 'Abrir inicia {tool} en {folder}.',
  },
  'working.folder.default': {
    'pt-BR': 'Abrir cria a pasta {folder} e inicia o {tool} nela.',
    en: 'Open creates the folder {folder} and starts {tool} in it.',
    es: 'Abrir crea la carpeta {folder} e inicia {tool} en ella.',
  },
  'working.folder.why': {
    'pt-BR': 'O {tool} trabalha com os arquivos da pasta em que começa: use uma pasta só do projeto, nunca a pasta pessoal inteira.',
    en: '{tool} works with the files of the folder it starts in: use a folder for the project alone, never your whole personal folder.',
    es: '{tool} trabaja con los archivos de la carpeta en la que empieza: usa una carpeta solo del proyecto, nunca toda la carpeta personal.',
  },
  'working.folder.choose': { 'pt-BR': 'Escolher outra pasta…', en: 'Choose another folder…', es: 'Elegir otra carpeta…' },
  'working.folder.chooserTitle': {
    'pt-BR': 'Escolha a pasta do projeto',
    en: 'Choose the project folder',
    es: 'Elige la carpeta del proyecto',
  },
  // The folder the app makes inside Documents, and how Documents is shown in the user's language.
  'working.folder.defaultName': { 'pt-BR': 'Claude', en: 'Claude', es: 'Claude' },
  'working.folder.documents': { 'pt-BR': 'Documentos', en: 'Documents', es: 'Documentos' },
  'working.trust.title': {
    'pt-BR': 'Na primeira vez, o {tool} pergunta em inglês',
    en: 'The first time, {tool} asks a few questions',
    es: 'La primera vez, {tool} pregunta en inglés',
  },
  'working.trust.again': {
    'pt-BR': 'O que o {tool} pergunta na primeira vez',
    en: 'What {tool} asks the first time',
    es: 'Lo que {tool} pregunta la primera vez',
  },
  'working.trust.theme': {
    'pt-BR': 'A cor do tema: escolha qualquer uma e tecle Enter.',
    en: 'The colour theme: pick any and press Enter.',
    es: 'El color del tema: elige cualquiera y pulsa Enter.',
  },
  'working.trust.notes': {
    'pt-BR': 'Os avisos de segurança: tecle Enter para continuar.',
    en: 'The security notes: press Enter to go on.',
    es: 'Los avisos de seguridad: pulsa Enter para continuar.',
  },
  'working.trust.folder': {
    'pt-BR': '“Is this a project you created or one you trust?”: tecle ↓ para marcar “Yes, I trust this folder” e depois Enter. Com “No, exit” marcado, o Enter fecha o {tool}.',
    en: '“Is this a project you created or one you trust?”: press ↓ to select “Yes, I trust this folder”, then Enter. With “No, exit” selected, Enter closes {tool}.',
    es: '“Is this a project you created or one you trust?”: pulsa ↓ para marcar “Yes, I trust this folder” y luego Enter. Con “No, exit” marcado, Enter cierra {tool}.',
  },
  'working.restart.waiting': {
    'pt-BR': 'Salvo — falta reabrir o {tool}',
    en: 'Saved — {tool} still needs to be reopened',
    es: 'Guardado — falta volver a abrir {tool}',
  },
  'working.restart.body': {
    'pt-BR': 'O {tool} só lê a configuração quando abre: até ser reaberto, ele continua com a anterior.',
    en: '{tool} reads its configuration only when it opens: until it is reopened, it keeps the previous one.',
    es: '{tool} solo lee la configuración al abrirse: hasta que se vuelva a abrir, sigue con la anterior.',
  },
  'working.restart.action': {
    'pt-BR': 'Fechar e reabrir agora',
    en: 'Close and reopen now',
    es: 'Cerrar y volver a abrir ahora',
  },
  'working.git.appNeeds': {
    'pt-BR': 'A aba Code do {tool} precisa do Git for Windows, que não está neste computador.',
    en: "The Code tab of {tool} needs Git for Windows, which isn't on this computer.",
    es: 'La pestaña Code de {tool} necesita Git for Windows, que no está en este equipo.',
  },
  'working.git.cliRecommends': {
    'pt-BR': 'O {tool} funciona sem o Git for Windows, mas recomenda instalá-lo.',
    en: '{tool} works without Git for Windows, but recommends installing it.',
    es: '{tool} funciona sin Git for Windows, pero recomienda instalarlo.',
  },
  'working.git.install': { 'pt-BR': 'Instalar o Git', en: 'Install Git', es: 'Instalar Git' },
  'working.git.installing': {
    'pt-BR': 'Instalando o Git for Windows…',
    en: 'Installing Git for Windows…',
    es: 'Instalando Git for Windows…',
  },
  'working.git.installed': {
    'pt-BR': 'Git for Windows instalado.',
    en: 'Git for Windows is installed.',
    es: 'Git for Windows instalado.',
  },
  'working.git.openedPage': {
    'pt-BR': 'A página oficial do Git for Windows foi aberta no navegador.',
    en: 'The official Git for Windows page was opened in your browser.',
    es: 'La página oficial de Git for Windows se abrió en el navegador.',
  },
  'working.support.copy': {
    'pt-BR': 'Copiar informações para o suporte',
    en: 'Copy details for support',
    es: 'Copiar información para soporte',
  },
  'working.support.copied': {
    'pt-BR': 'Copiado: cole na conversa',
    en: 'Copied: paste it in the chat',
    es: 'Copiado: pégalo en la conversación',
  },
  'working.support.failed': {
    'pt-BR': 'Não foi possível copiar',
    en: "Couldn't copy",
    es: 'No se pudo copiar',
  },
});
