// The texts the native side composes (errors, warnings, progress), by the key it sends with them.
// pt-BR holds the native side's own words; {brand} marks the brand name as in the base tables.

/** @type {Readonly<Record<string, Readonly<{ 'pt-BR': string, en: string, es: string }>>>} */
export const NATIVE_TEXTS = Object.freeze({
  'native.error.io': {
    'pt-BR': 'Falha ao acessar o arquivo: {path} ({system})',
    en: "Couldn't access the file: {path} ({system})",
    es: 'No se pudo acceder al archivo: {path} ({system})',
  },
  'native.error.invalid_existing': {
    'pt-BR': 'O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e tente de novo',
    en: "The existing file isn't valid and was left unchanged. Fix or rename the file and try again",
    es: 'El archivo existente no es válido y no se modificó. Corrígelo o cámbiale el nombre y vuelve a intentarlo',
  },
  'native.error.invalid_remote_config': {
    'pt-BR': 'A configuração baixada está incompleta',
    en: 'The downloaded configuration is incomplete',
    es: 'La configuración descargada está incompleta',
  },
  'native.error.install_failed': {
    'pt-BR': 'A instalação falhou',
    en: 'The installation failed',
    es: 'La instalación falló',
  },
  'native.error.install_timeout': {
    'pt-BR': 'A instalação excedeu o tempo limite e foi interrompida',
    en: 'The installation took too long and was stopped',
    es: 'La instalación superó el tiempo límite y se detuvo',
  },
  'native.error.unsupported': {
    'pt-BR': 'Esta operação só está disponível no Windows',
    en: 'This is only available on Windows',
    es: 'Esta operación solo está disponible en Windows',
  },
  'native.error.keystore': {
    'pt-BR': 'Falha ao acessar o Gerenciador de Credenciais do Windows',
    en: "Couldn't access the Windows Credential Manager",
    es: 'No se pudo acceder al Administrador de credenciales de Windows',
  },
  'native.error.registry': {
    'pt-BR': 'Falha ao gravar a variável de ambiente do usuário',
    en: "Couldn't save the user environment variable",
    es: 'No se pudo guardar la variable de entorno del usuario',
  },
  'native.error.no_key': {
    'pt-BR': 'Nenhuma chave {brand} salva. Crie a conta ou cole sua chave',
    en: 'No {brand} key saved. Create the account or paste your key',
    es: 'No hay ninguna clave {brand} guardada. Crea la cuenta o pega tu clave',
  },
  'native.error.invalid_key': { 'pt-BR': '{detail}', en: '{detail}', es: '{detail}' },
  'native.error.paths': {
    'pt-BR': 'Não foi possível localizar a pasta do usuário',
    en: "Couldn't find the user folder",
    es: 'No se pudo encontrar la carpeta del usuario',
  },
  'native.error.probe': {
    'pt-BR': 'Falha ao preparar a verificação da chave',
    en: "Couldn't prepare the key check",
    es: 'No se pudo preparar la verificación de la clave',
  },
  'native.error.not_installed': {
    'pt-BR': 'A ferramenta não está instalada',
    en: "The tool isn't installed",
    es: 'La herramienta no está instalada',
  },
  'native.error.needs_admin': {
    'pt-BR': 'A desinstalação exige permissão de administrador. Execute o {brand} Setup como administrador ou remova pelo Windows',
    en: 'Uninstalling needs administrator permission. Run {brand} Setup as administrator or remove it through Windows',
    es: 'Desinstalar requiere permiso de administrador. Ejecuta {brand} Setup como administrador o quítala desde Windows',
  },
  'native.error.in_use': {
    'pt-BR': 'A ferramenta está em uso. Feche-a por completo e tente de novo',
    en: 'The tool is in use. Close it completely and try again',
    es: 'La herramienta está en uso. Ciérrala por completo y vuelve a intentarlo',
  },
  'native.error.failed': {
    'pt-BR': 'A desinstalação falhou',
    en: 'The uninstallation failed',
    es: 'La desinstalación falló',
  },
  'native.error.open_failed': {
    'pt-BR': 'Não foi possível abrir a ferramenta',
    en: "Couldn't open the tool",
    es: 'No se pudo abrir la herramienta',
  },
  'native.error.invalid_existing.detail': {
    'pt-BR': 'O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e tente de novo: {detail}',
    en: "The existing file isn't valid and was left unchanged. Fix or rename the file and try again: {detail}",
    es: 'El archivo existente no es válido y no se modificó. Corrígelo o cámbiale el nombre y vuelve a intentarlo: {detail}',
  },
  'native.error.invalid_remote_config.detail': {
    'pt-BR': 'A configuração baixada está incompleta: {detail}',
    en: 'The downloaded configuration is incomplete: {detail}',
    es: 'La configuración descargada está incompleta: {detail}',
  },
  'native.error.install_failed.detail': {
    'pt-BR': 'A instalação falhou: {detail}',
    en: 'The installation failed: {detail}',
    es: 'La instalación falló: {detail}',
  },
  'native.error.keystore.detail': {
    'pt-BR': 'Falha ao acessar o Gerenciador de Credenciais do Windows: {detail}',
    en: "Couldn't access the Windows Credential Manager: {detail}",
    es: 'No se pudo acceder al Administrador de credenciales de Windows: {detail}',
  },
  'native.error.registry.detail': {
    'pt-BR': 'Falha ao gravar a variável de ambiente do usuário: {detail}',
    en: "Couldn't save the user environment variable: {detail}",
    es: 'No se pudo guardar la variable de entorno del usuario: {detail}',
  },
  'native.error.probe.detail': {
    'pt-BR': 'Falha ao preparar a verificação da chave: {detail}',
    en: "Couldn't prepare the key check: {detail}",
    es: 'No se pudo preparar la verificación de la clave: {detail}',
  },
  'native.error.failed.detail': {
    'pt-BR': 'A desinstalação falhou: {detail}',
    en: 'The uninstallation failed: {detail}',
    es: 'La desinstalación falló: {detail}',
  },
  'native.error.open_failed.detail': {
    'pt-BR': 'Não foi possível abrir a ferramenta: {detail}',
    en: "Couldn't open the tool: {detail}",
    es: 'No se pudo abrir la herramienta: {detail}',
  },
  'native.detail.stillInstalled': {
    'pt-BR': 'A ferramenta continua instalada depois da desinstalação',
    en: 'The tool is still installed after uninstalling',
    es: 'La herramienta sigue instalada después de desinstalarla',
  },
  'native.detail.codexTooOld': {
    'pt-BR': 'O Codex CLI instalado é antigo demais para o perfil da Vantrel e a atualização falhou',
    en: 'The installed Codex CLI is too old for the Vantrel profile, and the update failed',
    es: 'El Codex CLI instalado es demasiado antiguo para el perfil de Vantrel y la actualización falló',
  },
  'native.detail.interrupted': {
    'pt-BR': 'A tarefa em segundo plano foi interrompida',
    en: 'The background task was interrupted',
    es: 'La tarea en segundo plano se interrumpió',
  },
  'native.detail.installLog': { 'pt-BR': '{lines} ({log})', en: '{lines} ({log})', es: '{lines} ({log})' },
  'native.key.empty': {
    'pt-BR': 'A chave está vazia',
    en: 'The key is empty',
    es: 'La clave está vacía',
  },
  'native.key.example': {
    'pt-BR': 'Essa chave é um exemplo. Cole a chave real que começa com sk-',
    en: 'That key is an example. Paste the real key that starts with sk-',
    es: 'Esa clave es un ejemplo. Pega la clave real que empieza con sk-',
  },
  'native.key.alreadyStored': {
    'pt-BR': 'Já existe uma chave guardada neste computador',
    en: 'A key is already saved on this computer',
    es: 'Ya hay una clave guardada en esta computadora',
  },
  'native.key.controlCharacter': {
    'pt-BR': 'A chave tem um caractere invisível (quebra de linha, tabulação ou outro caractere de controle). Copie a chave de novo, sem nada além dela',
    en: 'The key has an invisible character (a line break, a tab or another control character). Copy the key again, with nothing but the key',
    es: 'La clave tiene un carácter invisible (un salto de línea, una tabulación u otro carácter de control). Copia la clave de nuevo, sin nada más',
  },
  'native.key.foundInactive': {
    'pt-BR': 'A chave encontrada nas ferramentas não está ativa, então não foi guardada',
    en: "The key found in the tools isn't active, so it wasn't saved",
    es: 'La clave encontrada en las herramientas no está activa, así que no se guardó',
  },
  'native.warning.builtInConfig': {
    'pt-BR': 'Não foi possível baixar a configuração do site; usada a configuração embutida ({error})',
    en: "Couldn't download the configuration from the website; the built-in configuration was used ({error})",
    es: 'No se pudo descargar la configuración del sitio; se usó la configuración integrada ({error})',
  },
  'native.warning.apiKeyConflict': {
    'pt-BR': 'A variável ANTHROPIC_API_KEY está definida e pode conflitar. Remova-a e rode /logout no Claude Code',
    en: 'The ANTHROPIC_API_KEY variable is set and may conflict. Remove it and run /logout in Claude Code',
    es: 'La variable ANTHROPIC_API_KEY está definida y puede causar conflictos. Elimínala y ejecuta /logout en Claude Code',
  },
  'native.warning.notYetFound': {
    'pt-BR': 'Instalado, mas o comando ainda não foi encontrado. Abra um novo terminal',
    en: "Installed, but the command can't be found yet. Open a new terminal",
    es: 'Instalado, pero todavía no se encuentra el comando. Abre una terminal nueva',
  },
  'native.warning.reopenApp': {
    'pt-BR': 'Feche o aplicativo por completo e abra de novo para aplicar a configuração',
    en: 'Close the app completely and open it again to apply the configuration',
    es: 'Cierra la aplicación por completo y ábrela de nuevo para aplicar la configuración',
  },
  'native.warning.openedPage': {
    'pt-BR': 'Instalação automática indisponível; página oficial aberta no navegador',
    en: 'Automatic installation unavailable; the official page was opened in the browser',
    es: 'La instalación automática no está disponible; se abrió la página oficial en el navegador',
  },
  'native.warning.keyVariableKept': {
    'pt-BR': 'A variável {variable} foi mantida porque outro alvo ainda a usa',
    en: 'The {variable} variable was kept because another tool still uses it',
    es: 'Se mantuvo la variable {variable} porque otra herramienta todavía la usa',
  },
  'native.warning.olderTerminals': {
    'pt-BR': 'Terminais abertos antes de agora ainda não encontram o comando claude; abra um novo terminal para usá-lo',
    en: "Terminals opened before now can't find the claude command yet; open a new terminal to use it",
    es: 'Las terminales abiertas antes de ahora todavía no encuentran el comando claude; abre una terminal nueva para usarlo',
  },
  'native.warning.pathNotUpdated': {
    'pt-BR': 'Não foi possível pôr a pasta {folder} no Path do usuário ({error}); um terminal novo pode não encontrar o comando claude',
    en: "Couldn't add the folder {folder} to the user's Path ({error}); a new terminal may not find the claude command",
    es: 'No se pudo agregar la carpeta {folder} al Path del usuario ({error}); una terminal nueva puede no encontrar el comando claude',
  },
  'native.warning.pathNotRestored': {
    'pt-BR': 'Não foi possível tirar a pasta {folder} do Path do usuário ({error})',
    en: "Couldn't remove the folder {folder} from the user's Path ({error})",
    es: 'No se pudo quitar la carpeta {folder} del Path del usuario ({error})',
  },
  'native.warning.recoveredFromBackup': {
    'pt-BR': 'O registro dos valores anteriores não pôde ser lido; eles foram recuperados da cópia de segurança {backup}',
    en: "The record of your earlier values couldn't be read; they were restored from the backup {backup}",
    es: 'No se pudo leer el registro de los valores anteriores; se recuperaron de la copia de seguridad {backup}',
  },
  'native.warning.notRecovered': {
    'pt-BR': 'O registro dos valores anteriores não pôde ser lido e nenhuma cópia de segurança anterior à configuração foi encontrada: só a configuração da {brand} foi removida',
    en: "The record of your earlier values couldn't be read and no backup from before the setup was found: only the {brand} configuration was removed",
    es: 'No se pudo leer el registro de los valores anteriores y no se encontró ninguna copia de seguridad de antes de la configuración: solo se quitó la configuración de {brand}',
  },
  'native.warning.notRecoveredBackupKept': {
    'pt-BR': 'O registro dos valores anteriores não pôde ser lido e nenhuma cópia de segurança anterior à configuração foi encontrada: só a configuração da {brand} foi removida. O arquivo como estava antes da remoção ficou em {backup}',
    en: "The record of your earlier values couldn't be read and no backup from before the setup was found: only the {brand} configuration was removed. The file as it was before the removal is in {backup}",
    es: 'No se pudo leer el registro de los valores anteriores y no se encontró ninguna copia de seguridad de antes de la configuración: solo se quitó la configuración de {brand}. El archivo tal como estaba antes de quitarla quedó en {backup}',
  },
  'native.warning.entryNotDeleted': {
    'pt-BR': 'Não foi possível apagar o arquivo {file} ({reason}). Apague-o você mesmo: ele guarda uma chave',
    en: "Couldn't delete the file {file} ({reason}). Please delete it yourself: it holds a key",
    es: 'No se pudo borrar el archivo {file} ({reason}). Bórralo tú mismo: guarda una clave',
  },
  'native.warning.notRecoveredRestoreFrom': {
    'pt-BR': 'O registro dos valores anteriores não pôde ser lido e não é possível saber quais valores você tinha logo antes da configuração: só a configuração da {brand} foi removida. Se precisar dos valores de antes, eles podem estar na cópia de segurança {backup}',
    en: "The record of your earlier values couldn't be read and there is no telling which values you had right before the setup: only the {brand} configuration was removed. If you need the earlier values, they may be in the backup {backup}",
    es: 'No se pudo leer el registro de los valores anteriores y no se puede saber qué valores tenías justo antes de la configuración: solo se quitó la configuración de {brand}. Si necesitas los valores de antes, pueden estar en la copia de seguridad {backup}',
  },
  'native.warning.stateSetAside': {
    'pt-BR': 'O registro de valores anteriores estava ilegível e foi guardado à parte em {path}',
    en: 'The record of earlier values was unreadable and was set aside in {path}',
    es: 'El registro de valores anteriores estaba ilegible y se guardó aparte en {path}',
  },
  'native.warning.stateNotUpdated': {
    'pt-BR': 'A configuração foi removida, mas o registro de valores anteriores não pôde ser atualizado ({reason})',
    en: "The configuration was removed, but the record of earlier values couldn't be updated ({reason})",
    es: 'Se quitó la configuración, pero no se pudo actualizar el registro de valores anteriores ({reason})',
  },
  'native.warning.entryRenamedKeepsKey': {
    'pt-BR': 'A entrada "{name}" do aplicativo Claude ({file}) ainda guarda a chave que saiu deste computador e não foi alterada porque foi renomeada. Remova-a no aplicativo se não a quiser mais',
    en: 'The Claude app entry "{name}" ({file}) still holds the key that was signed out of this computer and was left as it is because it was renamed. Remove it in the app if you no longer want it',
    es: 'La entrada "{name}" de la aplicación Claude ({file}) todavía guarda la clave que salió de esta computadora y no se modificó porque se le cambió el nombre. Quítala en la aplicación si ya no la quieres',
  },
  'native.warning.settingsLink': {
    'pt-BR': 'O arquivo {file} é um link; a configuração foi gravada no arquivo para o qual ele aponta, {target}',
    en: 'The file {file} is a link; the configuration was written to the file it points to, {target}',
    es: 'El archivo {file} es un enlace; la configuración se guardó en el archivo al que apunta, {target}',
  },
  'native.progress.detecting': {
    'pt-BR': 'Verificando se já está instalado',
    en: "Checking whether it's already installed",
    es: 'Verificando si ya está instalado',
  },
  'native.progress.installing': { 'pt-BR': 'Instalando', en: 'Installing', es: 'Instalando' },
  'native.progress.upgradingCodex': {
    'pt-BR': 'Atualizando o Codex CLI',
    en: 'Updating Codex CLI',
    es: 'Actualizando Codex CLI',
  },
  'native.progress.installed': {
    'pt-BR': 'Instalação concluída',
    en: 'Installation complete',
    es: 'Instalación completada',
  },
  'native.progress.openingPage': {
    'pt-BR': 'Abrindo a página oficial de instalação',
    en: 'Opening the official installation page',
    es: 'Abriendo la página oficial de instalación',
  },
  'native.progress.uninstalling': { 'pt-BR': 'Desinstalando', en: 'Uninstalling', es: 'Desinstalando' },
  'native.progress.uninstalled': {
    'pt-BR': 'Desinstalação concluída',
    en: 'Uninstallation complete',
    es: 'Desinstalación completada',
  },
  'native.progress.unconfiguring': {
    'pt-BR': 'Removendo a configuração da {brand}',
    en: 'Removing the {brand} configuration',
    es: 'Quitando la configuración de {brand}',
  },
  'native.progress.unconfigured': {
    'pt-BR': 'Configuração removida',
    en: 'Configuration removed',
    es: 'Configuración eliminada',
  },
  'native.detail.folderMissing': {
    'pt-BR': 'A pasta {folder} não existe. Escolha outra pasta',
    en: "The folder {folder} doesn't exist. Choose another folder",
    es: 'La carpeta {folder} no existe. Elige otra carpeta',
  },
  'native.detail.folderIsHome': {
    'pt-BR': 'A pasta pessoal ({folder}) não serve como pasta de projeto: escolha ou crie uma pasta dentro dela',
    en: "Your personal folder ({folder}) can't be a project folder: choose or create a folder inside it",
    es: 'La carpeta personal ({folder}) no sirve como carpeta de proyecto: elige o crea una carpeta dentro de ella',
  },
  'native.detail.folderName': {
    'pt-BR': 'O nome de pasta "{name}" não serve. Use um nome sem barras nem os sinais : * ? " < > |',
    en: 'The folder name "{name}" can\'t be used. Use a name without slashes or the signs : * ? " < > |',
    es: 'El nombre de carpeta "{name}" no sirve. Usa un nombre sin barras ni los signos : * ? " < > |',
  },
  'native.detail.folderChooser': {
    'pt-BR': 'A janela de escolha de pasta não abriu ({system})',
    en: "The folder chooser didn't open ({system})",
    es: 'La ventana para elegir carpeta no se abrió ({system})',
  },
});
