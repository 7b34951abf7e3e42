# The brand's public hosts, shipped to users.
set(QV_SITE_URL "https://quorvane.com")
set(QV_ENGINE_URL "https://engine.quorvane.com")
set(QV_GATEWAY_URL "https://api.quorvane.com")
set(QV_SIGNUP_URL "https://auth.quorvane.com/functions/v1/cli-signup")
set(QV_CLAUDE_INSTALL_SCRIPT_URL "https://claude.ai/install.ps1")
set(QV_CLAUDE_DOWNLOAD_URL "https://claude.ai/download")
set(QV_CODEX_INSTALL_SCRIPT_URL "https://openai.com/codex/install.ps1")
set(QV_CODEX_STORE_URL "https://apps.microsoft.com/detail/9PLM9XGG6VKS")
set(QV_WHATSAPP_ORIGIN "https://wa.me")
set(QV_SUPPORT_PHONE "5511940028922")
# Only the public Mozilla roots are trusted.
set(QV_TRUST_TEST_AUTHORITY OFF)
