# Import stub for ToolStop: jumps through the address slot the loader fills.
# The symbol table carries the description: the marker, the imported
# name, then the DLL name with the ordinal in hexadecimal at its end.
	.text
	.globl	"theImportedSymbol"
	.globl	"ToolStop"
	.globl	"#<DLL>tools.dll:0100"
	.type	"ToolStop", @function
"theImportedSymbol":
"ToolStop":
	jmp	*"#<DLL>tools.dll:0100"(%rip)
	.size	"ToolStop", . - "ToolStop"

	.data
	.align	8
"#<DLL>tools.dll:0100":
	.quad	0
