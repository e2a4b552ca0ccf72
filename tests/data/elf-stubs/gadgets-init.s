@ Import stub for GadgetInit: calls through the address slot the loader fills.
@ The symbol table carries the description: the marker, the imported
@ name, then the DLL name with the ordinal in hexadecimal at its end.
	.syntax	unified
	.arm
	.text
	.globl	"theImportedSymbol"
	.globl	"GadgetInit"
	.globl	"#<DLL>gadgets.dll:10"
	.type	"GadgetInit", %function
"theImportedSymbol":
"GadgetInit":
	ldr	ip, 1f
	ldr	pc, [ip]
1:	.word	"#<DLL>gadgets.dll:10"
	.size	"GadgetInit", . - "GadgetInit"

	.data
	.align	2
"#<DLL>gadgets.dll:10":
	.word	0
