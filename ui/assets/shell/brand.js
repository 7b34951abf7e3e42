// The page's brand profile: names, addresses and the brand's own texts laid over the catalogue.

/** @typedef {'claude_cli' | 'codex_cli' | 'claude_app' | 'codex_app'} TargetId */

/**
 * Addresses that depend on where the build is deployed.
 * @typedef {object} PageDeployment
 * @property {string} siteOrigin   brand site, scheme and host, no trailing slash
 * @property {string} whatsappOrigin
 * @property {string} supportPhone digits only
 * @property {string} gatewayHost  host part of the gateway address
 */

/**
 * @typedef {object} PageBrandProfile
 * @property {string} id
 * @property {string} name
 * @property {string} siteOrigin
 * @property {string} whatsappUrl the support chat, without a greeting (see `supportChatUrl`)
 * @property {readonly TargetId[]} toolIds
 * @property {string} signupPageUrl
 * @property {string} loginPageUrl
 * @property {string} pricingUrl
 * @property {string} gatewayHost
 * @property {string} ptArticle
 * @property {Readonly<Record<string, Readonly<Record<string, string>>>>} messages
 */

/**
 * @param {PageDeployment} deployment
 * @returns {PageBrandProfile}
 */
export function makePageBrand(deployment) {
  const siteOrigin = deployment.siteOrigin.replace(/\/+$/, '');
  return Object.freeze({
    id: 'quorvane',
    name: 'Quorvane',
    siteOrigin,
    whatsappUrl: `${deployment.whatsappOrigin.replace(/\/+$/, '')}/${deployment.supportPhone}`,
    toolIds: Object.freeze(/** @type {TargetId[]} */ (['claude_cli', 'claude_app'])),
    signupPageUrl: `${siteOrigin}/cadastro.html`,
    loginPageUrl: `${siteOrigin}/login.html`,
    pricingUrl: `${siteOrigin}/#pricing`,
    gatewayHost: deployment.gatewayHost,
    ptArticle: 'o',
    messages: Object.freeze({
      'pt-BR': Object.freeze({
        'home.heading': 'Use o Claude com a sua chave Quorvane',
        'card.account.desc.new': 'O cadastro é no site do Quorvane. Depois, cole a chave aqui.',
        'account.trial_ended.body': 'Para continuar usando o Claude pelo Quorvane, assine um plano. Depois de assinar, volte aqui e confira.',
        // The article rules see only the word right after the name; these two put the
        // participle a word further on, so the brand states them whole.
        'confirm.uninstall.body':
          'O {tool} sai deste computador. Antes, o Quorvane é removido dele. Seus projetos e arquivos não são apagados. Para usar de novo, será preciso instalar outra vez.',
        'signOut.notice.removed': 'Você saiu da conta e o Quorvane foi removido das ferramentas.',
      }),
      en: Object.freeze({
        'home.heading': 'Use Claude with your Quorvane key',
        'card.account.desc.new': 'Sign up on the Quorvane website, then paste your key here.',
        'account.trial_ended.body': 'To keep using Claude through Quorvane, subscribe to a plan. After subscribing, come back here and check.',
        'confirm.uninstall.body':
          '{tool} leaves this computer. First, Quorvane is removed from it. Your projects and files are not deleted. To use it again, you will need to install it again.',
        'signOut.notice.removed': 'You signed out and Quorvane was removed from the tools.',
      }),
      es: Object.freeze({
        'home.heading': 'Usa Claude con tu clave Quorvane',
        'card.account.desc.new': 'El registro se hace en el sitio de Quorvane. Después, pega tu clave aquí.',
        'account.trial_ended.body': 'Para seguir usando Claude con Quorvane, suscríbete a un plan. Después de suscribirte, vuelve aquí y revisa.',
        'confirm.uninstall.body':
          '{tool} sale de esta computadora. Antes se le quita Quorvane. Tus proyectos y archivos no se borran. Para usarlo de nuevo, habrá que instalarlo otra vez.',
        'signOut.notice.removed': 'Saliste de la cuenta y Quorvane se quitó de las herramientas.',
      }),
    }),
  });
}

/** @param {PageBrandProfile} brand */
export function languagePreferenceKey(brand) {
  return `${brand.id}-setup.language`;
}

/**
 * The support chat with a greeting filled in, in the page's language. Every character that is
 * not plainly safe in an address is escaped, "!" included.
 * @param {PageBrandProfile} brand
 * @param {string} greeting
 */
export function supportChatUrl(brand, greeting) {
  const text = encodeURIComponent(greeting).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  return `${brand.whatsappUrl}?text=${text}`;
}
