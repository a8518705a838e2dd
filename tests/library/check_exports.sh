#!/usr/bin/env bash
# check_exports.sh LIBRARY - the dial library exports its own classes and
# host functions and nothing of the layers and the standard library it is
# built from.
set -euo pipefail
lib=$1
symbols=$(nm -DC --defined-only "$lib" | cut -d' ' -f3-)
status=0
# What the program calls must be there, or the check below proves nothing.
for wanted in 'halvex::Start(' 'halvex::SetMainWindow(' 'CConnectManage::Connect()' \
              'CDial::' 'vtable for CConnectManage'; do
  if ! grep -qF -- "$wanted" <<<"$symbols"; then
    echo "missing export: $wanted"
    status=1
  fi
done
# A symbol belongs to a namespace when its name (or the class of a vtable,
# typeinfo or guard variable) starts with it; argument types do not count.
foreign=$(sed -E 's/^(vtable|typeinfo|typeinfo name|VTT|construction vtable|guard variable|non-virtual thunk|virtual thunk) (for|to) //' <<<"$symbols" |
          grep -E '^(ras|net|sys|std|cp936|__gnu_cxx)::' || true)
if [ -n "$foreign" ]; then
  echo "exported but not the library's own:"
  echo "$foreign"
  status=1
fi
exit $status
