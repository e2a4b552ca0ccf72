# Second half: the imported name is this object's first named symbol, and
# its DLL name comes right after it.
	.text
	.globl	"ToolQuery"
	.globl	"#<DLL>tools.dll:101"
"ToolQuery":
"#<DLL>tools.dll:101":
	ret
