# Test services on this machine (tests and the demo). The test authority that signs their
# certificates is generated at build time and trusted in addition to the public roots.
set(QV_SITE_URL "https://127.0.0.1:47801")
set(QV_ENGINE_URL "https://127.0.0.1:47802")
set(QV_GATEWAY_URL "https://127.0.0.1:47803")
set(QV_SIGNUP_URL "https://127.0.0.1:47804/functions/v1/cli-signup")
set(QV_CLAUDE_INSTALL_SCRIPT_URL "https://127.0.0.1:47805/claude/install.ps1")
set(QV_CLAUDE_DOWNLOAD_URL "https://127.0.0.1:47805/claude/download")
set(QV_CODEX_INSTALL_SCRIPT_URL "https://127.0.0.1:47805/codex/install.ps1")
set(QV_CODEX_STORE_URL "https://127.0.0.1:47805/store/9PLM9XGG6VKS")
set(QV_WHATSAPP_ORIGIN "https://wa.me")
set(QV_SUPPORT_PHONE "5511940028922")
set(QV_TRUST_TEST_AUTHORITY ON)
