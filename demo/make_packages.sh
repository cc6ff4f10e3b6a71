#!/bin/sh
# Builds the demo's plug-in server folder from the sample plug-ins in plugins/.
#
#   make_packages.sh OUT_DIR
#
# OUT_DIR receives:
#   keys/demo.key, keys/demo.pub  a fresh minisign key pair (unencrypted; never commit it)
#   trusted-keys/demo.pub         the folder for HALVEX_TRUSTED_KEYS
#   packages/KEY/                 one package folder per plug-in (the server's base folder,
#                                 or the offline package folder)
#   action.xml, language.xml, title.bmp   the files beside the program
#
# halvex-pack is taken from HALVEX_PACK, else from PATH.
#
# For the Windows form (DEMO_FORM=windows) the plug-ins come from DEMO_PLUGINS, a copy of
# plugins/ whose programs and COM servers are Windows ones with their Authenticode
# signature inside: no minisign key is made, and the wizard's setup program is setup.exe.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 OUT_DIR" >&2
  exit 2
fi
out=$1
here=$(cd "$(dirname "$0")" && pwd)
plugins=${DEMO_PLUGINS:-$here/plugins}
pack=${HALVEX_PACK:-halvex-pack}
wizard_setup=setup.sh
sign_key=$out/keys/demo.key

mkdir -p "$out/keys" "$out/trusted-keys" "$out/packages"
if [ "${DEMO_FORM:-linux}" = windows ]; then
  wizard_setup=setup.exe
  sign_key=
else
  minisign -G -W -f -p "$out/keys/demo.pub" -s "$out/keys/demo.key" > /dev/null
  cp "$out/keys/demo.pub" "$out/trusted-keys/demo.pub"
fi
rm -f "$out/action.xml"

run_pack() {
  if [ -n "$sign_key" ]; then set -- --sign-key "$sign_key" "$@"; fi
  "$pack" --out "$out/packages" --catalogue "$out/action.xml" "$@" > /dev/null
}

run_pack --key office --source "$plugins/office" \
  --register bin/officectl.dll \
  --version 2.1.0 --install 1 --update 1 --type 2 \
  --name "zh_CN=文档控件" --description "zh_CN=<a>在网页中编辑办公文档</a>" \
  --name "en=Document control" --description "en=<a>Edits office documents in the web page</a>"

run_pack --key erweima --source "$plugins/erweima" \
  --version 1.0.3 --install 2 --update 2 \
  --name "zh_CN=二维码组件" --description "zh_CN=生成和识别二维码" \
  --name "en=QR-code component" --description "en=Makes and reads QR codes"

run_pack --key identifydog --source "$plugins/identifydog" \
  --register drivers/dogdrv.dll --system32 drivers/dogdrv.dll \
  --version 3.0.0 --install 2 --update 2 --type 1 \
  --name "zh_CN=身份认证锁驱动" --description "zh_CN=身份认证锁的驱动程序（需要管理员权限）" \
  --name "en=Identity-key driver" --description "en=Driver of the identity key (needs administrator rights)"

run_pack --key wizard --source "$plugins/wizard" \
  --run "$wizard_setup=/quiet false" \
  --version 1.2.0 --install 1 --update 1 \
  --name "zh_CN=设置向导" --description "zh_CN=首次使用的设置向导" \
  --name "en=Setup wizard" --description "en=Setup wizard for the first use"

run_pack --key quillo --source "$plugins/quillo" \
  --run "QUSetup.exe=" \
  --version 5.0.1 --install 2 --update 1 \
  --name "zh_CN=即时通讯客户端" --description "zh_CN=即时通讯客户端" \
  --name "en=Instant messenger" --description "en=Instant-messaging client"

cp "$here/language.xml" "$here/title.bmp" "$out/"
