# Import stub for ToolStart: jumps through the address slot the loader fills.
# The symbol table carries the description: the marker, the imported
# name, then the DLL name with the ordinal in hexadecimal at its end.
	.text
	.globl	"theImportedSymbol"
	.globl	"ToolStart"
	.globl	"#<DLL>tools.dll:ff"
	.type	"ToolStart", @function
"theImportedSymbol":
"ToolStart":
	jmp	*"#<DLL>tools.dll:ff"(%rip)
	.size	"ToolStart", . - "ToolStart"

	.data
	.align	8
"#<DLL>tools.dll:ff":
	.quad	0
